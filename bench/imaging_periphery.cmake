# The matrix library's periphery (padding, slice, move, range stretch,
# comparison, NaN scan, half precision, sparse matrices, bit shift, channel
# sum) beside the bandwidth floor and, when OpenCV's development files are
# installed, beside OpenCV's counterparts, whose results the program checks
# ours against first. bench/imaging_periphery_vs_opencv.sh installs OpenCV
# and runs it.
ormix_bench(imaging imaging_periphery ${CMAKE_CURRENT_LIST_DIR}/imaging_periphery.cpp)
find_package(OpenCV QUIET COMPONENTS core)
if(OpenCV_FOUND)
  target_compile_definitions(bench_imaging_periphery PRIVATE ORMIX_BENCH_OPENCV)
  target_include_directories(bench_imaging_periphery SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_imaging_periphery PRIVATE ${OpenCV_LIBS})
endif()
