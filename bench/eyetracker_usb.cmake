# The eye tracker's USB link against the simulated tracker (under umockdev's
# preload, which the program sets for itself): latency from the simulator
# releasing a gaze sample to the stream callback's return after converting
# it to BSON, and the sustained sample rate, each next to a bare libusb
# asynchronous IN round trip through the same simulator.
if(NOT TARGET eye_sim)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
  find_package(Threads REQUIRED)
  add_library(eye_sim STATIC ${PROJECT_SOURCE_DIR}/tests/eyetracker/sim_tracker.cpp)
  target_include_directories(eye_sim PUBLIC ${PROJECT_SOURCE_DIR}/tests/eyetracker)
  target_link_libraries(eye_sim PUBLIC ormix_eyetracker PkgConfig::UMOCKDEV Threads::Threads)
endif()
ormix_bench(eyeusb eyetracker_usb ${CMAKE_CURRENT_LIST_DIR}/eyetracker_usb.cpp LIBS eye_sim)
