# Desktop services: screens and screen grabs, the clipboard, file-system
# notices.
target_sources(ormix_canvas PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/malloc_utf8.h
  ${CMAKE_CURRENT_LIST_DIR}/malloc_utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_fsevent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_capture_area.cpp)
