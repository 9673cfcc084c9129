# The text detector on three rendered 1920 x 1080 screens ("ui", "dense",
# "sparse"): megapixels per second end to end and the time of each stage,
# the fast detector beside its literal reference. The screens and the
# reference come from support/textdetect/, which the detector's tests use too. bench/textdetect_peers.sh adds the
# peer comparison (OpenCV's stroke-width detector, Tesseract's layout
# analysis, the detector before its speed-up) at 1080p and 4K, which is built
# here only when both peers are installed.
find_package(Qt5 REQUIRED COMPONENTS Gui)
ormix_bench(textdetect textdetect ${CMAKE_CURRENT_LIST_DIR}/textdetect_detect.cpp
            ${CMAKE_CURRENT_LIST_DIR}/heap_peak.cpp LIBS swt_corpus swt_reference Qt5::Gui ${CMAKE_DL_LIBS})
target_include_directories(bench_textdetect PRIVATE ${CMAKE_CURRENT_LIST_DIR})

find_package(OpenCV QUIET COMPONENTS core imgproc text)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TESSERACT QUIET IMPORTED_TARGET tesseract)
endif()
if(OpenCV_FOUND AND TESSERACT_FOUND)
  add_executable(bench_textdetect_peers ${CMAKE_CURRENT_LIST_DIR}/textdetect_peers.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/heap_peak.cpp)
  set_target_properties(bench_textdetect_peers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(bench_textdetect_peers SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_include_directories(bench_textdetect_peers PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(bench_textdetect_peers PRIVATE swt_corpus ormix_textdetect Qt5::Gui ${OpenCV_LIBS} PkgConfig::TESSERACT
                        ${CMAKE_DL_LIBS})
endif()
