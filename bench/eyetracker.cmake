# Conversion throughput of eye-tracker payloads: a stream of gaze samples
# from edata to BSON, and a request from BSON to edata, in bytes of input
# per second.
ormix_bench(eyetracker eyetracker ${CMAKE_CURRENT_LIST_DIR}/eyetracker_convert.cpp)
