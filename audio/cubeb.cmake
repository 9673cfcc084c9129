# The audio library the scripts open their streams with (Debian's cubeb).
#
# Our detectors use only its types, yet libormix must carry it as a
# dependency: the scripts find the cubeb_* functions through the library
# they load, by name. Nothing of ours calls into it, so the link is made
# with --no-as-needed, which keeps it even where the toolchain drops unused
# libraries by default. Debian ships no pkg-config file for it; its header
# and library are found directly.
find_path(CUBEB_INCLUDE_DIR cubeb/cubeb.h REQUIRED)
find_library(CUBEB_LIBRARY NAMES cubeb REQUIRED)
target_include_directories(ormix_audio SYSTEM PUBLIC ${CUBEB_INCLUDE_DIR})
target_link_libraries(ormix_audio PUBLIC
  "-Wl,--push-state,--no-as-needed" ${CUBEB_LIBRARY} "-Wl,--pop-state")

# libormix is never unmapped, even by a dlclose: the audio library's own
# dependencies keep static data that would be lost with it, and live voice
# detectors run threads and an exit handler inside it.
target_link_options(ormix_audio INTERFACE -Wl,-z,nodelete)
