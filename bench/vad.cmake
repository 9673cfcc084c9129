# Voice detector on the stream thread: real-time factor and slowest
# callback at 48 kHz for silence, a continuous voice-like buzz and quiet
# noise, beside the WebRTC-only segmenter (the peer) in the same run.
ormix_bench(audio vad ${CMAKE_CURRENT_LIST_DIR}/vad_detector.cpp)
