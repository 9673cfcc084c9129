# The host seam and the GUI-thread dispatch: no window, so no display.
ormix_test(canvas gui_dispatch ${CMAKE_CURRENT_LIST_DIR}/test_gui_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_test_main.cpp TSAN)
