# The voice network per block of 480 samples (whole step, then its parts:
# high-pass and transforms, pitch search, layers), and RealFft at 512 and
# 960 points beside FFTW's single-precision real transform of the same
# sizes, which is built in only when FFTW's development files are installed.
# bench/voicenet_vs_fftw.sh installs them and runs it.
ormix_bench(audio voicenet ${CMAKE_CURRENT_LIST_DIR}/voicenet_frame.cpp)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(FFTW3F QUIET IMPORTED_TARGET fftw3f)
endif()
if(FFTW3F_FOUND)
  target_compile_definitions(bench_voicenet PRIVATE ORMIX_BENCH_FFTW)
  target_link_libraries(bench_voicenet PRIVATE PkgConfig::FFTW3F)
endif()
