/* img_multiversion.h - hot loops built twice, for AVX2 and for the baseline
 * target, the build picked at load time (no -march flag needed). With
 * IMG_PORTABLE_ONLY defined only the baseline build is made: tests build
 * the loops that way as well, since a machine with AVX2 never runs the
 * baseline build otherwise.
 *
 * Under clang only the baseline build is made as well: clang 14 refuses
 * several builds of a function template, and for a function called from
 * another file it names the load-time choice differently from what the
 * callers link against. */
#ifndef ORMIX_IMG_MULTIVERSION_H
#define ORMIX_IMG_MULTIVERSION_H

#if defined(IMG_PORTABLE_ONLY) || defined(__clang__)
#define IMG_MULTIVERSIONED
#else
#define IMG_MULTIVERSIONED __attribute__((target_clones("avx2", "default")))
#endif

#endif
