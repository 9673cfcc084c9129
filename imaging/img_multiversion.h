/* img_multiversion.h - hot loops built twice, for AVX2 and for the baseline
 * target, the build picked at load time (no -march flag needed). With
 * IMG_PORTABLE_ONLY defined only the baseline build is made: tests build
 * the loops that way as well, since a machine with AVX2 never runs the
 * baseline build otherwise.
 *
 * IMG_MULTIVERSIONED_TEMPLATE marks function templates. GCC clones them
 * like any function; clang (14) cannot build several versions of a
 * template, so there they get the baseline build alone. */
#ifndef ORMIX_IMG_MULTIVERSION_H
#define ORMIX_IMG_MULTIVERSION_H

#ifdef IMG_PORTABLE_ONLY
#define IMG_MULTIVERSIONED
#else
#define IMG_MULTIVERSIONED __attribute__((target_clones("avx2", "default")))
#endif

#if defined(__clang__)
#define IMG_MULTIVERSIONED_TEMPLATE
#else
#define IMG_MULTIVERSIONED_TEMPLATE IMG_MULTIVERSIONED
#endif

#endif
