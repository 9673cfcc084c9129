# Desktop services: screens and screen grabs, the clipboard, file-system
# notices. The programs that reach a running application share one main
# (desktop_test_main.cpp): a host of their own on the main thread's event
# loop, the test bodies on a worker thread. The screen tests run on two
# screens of the sizes they check.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui)
set(desktop_main ${CMAKE_CURRENT_LIST_DIR}/desktop_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_lsan.cpp)
set(two_screens "1920x1080x24 1280x1024x24")

ormix_test(canvas desktop_capture_area ${CMAKE_CURRENT_LIST_DIR}/test_desktop_capture_area.cpp)
ormix_test(canvas desktop_no_host ${CMAKE_CURRENT_LIST_DIR}/test_desktop_no_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_lsan.cpp)

ormix_test(canvas desktop_screens ${CMAKE_CURRENT_LIST_DIR}/test_desktop_screens.cpp ${desktop_main}
  XVFB ${two_screens})
ormix_test(canvas desktop_capture ${CMAKE_CURRENT_LIST_DIR}/test_desktop_capture.cpp ${desktop_main}
  XVFB ${two_screens})
ormix_test(canvas desktop_capture_scaled ${CMAKE_CURRENT_LIST_DIR}/test_desktop_capture_scaled.cpp
  ${desktop_main} XVFB ${two_screens} ENV QT_SCALE_FACTOR=2)
ormix_test(canvas desktop_clipboard ${CMAKE_CURRENT_LIST_DIR}/test_desktop_clipboard.cpp
  ${desktop_main} XVFB ${two_screens})
ormix_test(canvas desktop_fsevent ${CMAKE_CURRENT_LIST_DIR}/test_desktop_fsevent.cpp ${desktop_main})
# Also in the ThreadSanitizer stage: callback swaps racing the notices.
ormix_test(canvas desktop_fsevent_swap ${CMAKE_CURRENT_LIST_DIR}/test_desktop_fsevent_swap.cpp
  ${desktop_main} TSAN)

# Texts the desktop services hand out are released with the `free` the
# scripts find through libormix's own handle: the C library's, since the
# allocations are the C library's. (A sanitizer build's library cannot be
# loaded into a plain interpreter.)
if(NOT ORMIX_SANITIZE AND NOT ORMIX_TSAN)
  add_test(NAME desktop.free_is_the_c_librarys
    COMMAND ${Python3_EXECUTABLE} -c
      "import ctypes, sys; lib = ctypes.CDLL(sys.argv[1]); libc = ctypes.CDLL('libc.so.6'); addr = lambda f: ctypes.cast(f, ctypes.c_void_p).value; sys.exit(0 if addr(lib.free) == addr(libc.free) else 1)"
      $<TARGET_FILE:ormix>)
  set_tests_properties(desktop.free_is_the_c_librarys PROPERTIES LABELS canvas)
endif()
