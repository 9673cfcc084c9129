# screen_capture beside the bare Qt grab and beside xwd (another process
# dumping the same screen); it starts its own X server when none is set.
# bench/desktop_vs_xwd.sh installs xwd and runs it.
find_package(Qt5 REQUIRED COMPONENTS Gui)
ormix_bench(canvas desktop ${CMAKE_CURRENT_LIST_DIR}/desktop_capture.cpp LIBS Qt5::Gui)
