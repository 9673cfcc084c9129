# The noise detector, over the vector and FFT calls of platform/ipp, and the
# generator of its stored pattern (built on demand only: the generated file
# is committed).
target_sources(ormix_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/noise_detector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_pattern_data.cpp)

add_library(ormix_noise_burst STATIC EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_LIST_DIR}/tools/noise_burst.cpp)
target_include_directories(ormix_noise_burst PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tools)
target_link_libraries(ormix_noise_burst PUBLIC ormix_common)

add_executable(noise_pattern_gen EXCLUDE_FROM_ALL
  ${CMAKE_CURRENT_LIST_DIR}/tools/noise_pattern_gen.cpp)
target_link_libraries(noise_pattern_gen PRIVATE ormix_audio ormix_noise_burst)
