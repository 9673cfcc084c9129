# Log bridge: against Debian's cubeb, with a probe program that exits with a
# callback registered.
add_executable(cubeb_log_probe ${CMAKE_CURRENT_LIST_DIR}/cubeb_log_probe.cpp)
target_link_libraries(cubeb_log_probe PRIVATE ormix_audio)
set_target_properties(cubeb_log_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
ormix_test(audio cubeb_log ${CMAKE_CURRENT_LIST_DIR}/test_cubeb_log.cpp TSAN)
target_compile_definitions(test_cubeb_log PRIVATE CUBEB_LOG_PROBE="$<TARGET_FILE:cubeb_log_probe>")
add_dependencies(test_cubeb_log cubeb_log_probe)
if(ORMIX_TSAN)
  add_dependencies(tsan_tests cubeb_log_probe)
endif()
