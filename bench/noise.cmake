# Noise detector: microseconds per 512-sample block and the real-time
# factor at 48 kHz, and the 512-point real transform under it beside FFTW's
# (built when FFTW's single-precision development files are installed).
ormix_bench(audio noise ${CMAKE_CURRENT_LIST_DIR}/noise_process.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F QUIET IMPORTED_TARGET fftw3f)
if(FFTW3F_FOUND)
  target_compile_definitions(bench_noise PRIVATE ORMIX_BENCH_FFTW)
  target_link_libraries(bench_noise PRIVATE PkgConfig::FFTW3F)
endif()
