# Canvas frames and the event filter, each against a peer in the same run:
# a 1080p raster frame against the same frame hand-written with QPainter, a
# GL frame against the same scene through QOpenGLPaintDevice, and 10,000
# mouse moves through the filter against building their JSON texts alone.
# The program runs itself under scripts/with-xvfb.sh (GLX on llvmpipe).
find_package(Qt5 5.15 REQUIRED COMPONENTS Gui)
ormix_bench(canvas canvas ${CMAKE_CURRENT_LIST_DIR}/canvas_frames.cpp LIBS Qt5::Gui)
