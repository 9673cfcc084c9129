# The canvas windows, their C interface, and the seam to the application
# that hosts them (the host record and the GUI-thread dispatch, which the
# other desktop services share).
target_sources(ormix_canvas PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_host.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui_dispatch.h
  ${CMAKE_CURRENT_LIST_DIR}/gui_dispatch.cpp)
# Platform: the window helpers and hooks.
target_link_libraries(ormix_canvas PUBLIC ormix_shell)
