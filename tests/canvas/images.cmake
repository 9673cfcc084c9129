ormix_test(canvas canvas_images
  ${CMAKE_CURRENT_LIST_DIR}/test_autocrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_qimage_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_canvas_alpha_region.cpp)
target_include_directories(test_canvas_images PRIVATE ${PROJECT_SOURCE_DIR}/tests/skia)
