# 3x3 Sobel of 8-bit frames into 32-bit integers, beside the bandwidth floor
# and, when OpenCV's development files are installed, beside cv::Sobel (whose
# 16-bit results the program also checks ours against before timing).
# bench/derivative_vs_opencv.sh installs OpenCV and runs it.
ormix_bench(imaging derivative ${CMAKE_CURRENT_LIST_DIR}/derivative_sobel.cpp)
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  target_compile_definitions(bench_derivative PRIVATE ORMIX_BENCH_OPENCV)
  target_include_directories(bench_derivative SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_derivative PRIVATE ${OpenCV_LIBS})
endif()
