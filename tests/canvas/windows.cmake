find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Test)
# The canvas windows, on a private X server (GL canvases stay small or
# paused: unsynced, they free-run and burn a core).
set(canvas_test_main ${CMAKE_CURRENT_LIST_DIR}/canvas_test_main.cpp)
ormix_test(canvas canvas_events ${CMAKE_CURRENT_LIST_DIR}/test_canvas_events.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_windows ${CMAKE_CURRENT_LIST_DIR}/test_canvas_windows.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_frames ${CMAKE_CURRENT_LIST_DIR}/test_canvas_frames.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_frames_scaled ${CMAKE_CURRENT_LIST_DIR}/test_canvas_frames.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test ENV QT_SCALE_FACTOR=1.5)
# Positions held to what the X server keeps, at device pixel ratios 1 and 1.5.
ormix_test(canvas canvas_positions ${CMAKE_CURRENT_LIST_DIR}/test_canvas_positions.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_positions_scaled ${CMAKE_CURRENT_LIST_DIR}/test_canvas_positions.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test ENV QT_SCALE_FACTOR=1.5)
# Two screens of one desktop, of ratios 1 and 2 (set by the program): under
# Xinerama, since this server's RandR gives one output per X screen.
ormix_test(canvas canvas_ratio ${CMAKE_CURRENT_LIST_DIR}/test_canvas_ratio.cpp
  ${canvas_test_main} XVFB "640x480x24 1920x1080x24" XVFB_ARGS +xinerama -extension RANDR
  LIBS Qt5::Test)
ormix_test(canvas canvas_input ${CMAKE_CURRENT_LIST_DIR}/test_canvas_input.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_stacking ${CMAKE_CURRENT_LIST_DIR}/test_canvas_stacking.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_shape ${CMAKE_CURRENT_LIST_DIR}/test_canvas_shape.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test)
ormix_test(canvas canvas_nogl ${CMAKE_CURRENT_LIST_DIR}/test_canvas_nogl.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test ENV QT_XCB_GL_INTEGRATION=none)
# Canvases of the largest size a back end draws: a gigabyte or more each, so
# one process per window kind, and one such process at a time.
ormix_test(canvas canvas_sizes ${CMAKE_CURRENT_LIST_DIR}/test_canvas_sizes.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test LOCK largest_canvas)
# The sizes held at a device pixel ratio of 1.5 (the windows stay hidden).
ormix_test(canvas canvas_sizes_scaled ${CMAKE_CURRENT_LIST_DIR}/test_canvas_sizes.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test
  ENV QT_SCALE_FACTOR=1.5 GTEST_FILTER=*WildSizes*)
# The shape read-back without memory: the allocation functions are replaced,
# so a program of its own.
ormix_test(canvas canvas_shape_alloc ${CMAKE_CURRENT_LIST_DIR}/test_canvas_shape_alloc.cpp
  ${canvas_test_main} XVFB "1280x800x24" LIBS Qt5::Test alloc_failure)
