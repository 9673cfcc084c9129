# The drawing calls against plain QPainter (a 1080p scene), autocrop against
# a direct alpha scan, and the Qt image conversions against one memcpy; the
# program prints each of our times divided by its peer's.
ormix_bench(canvas skia ${CMAKE_CURRENT_LIST_DIR}/skia_peers.cpp)
