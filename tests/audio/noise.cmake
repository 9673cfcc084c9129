# Noise detector: signals made in the test, the burst from the pattern
# generator's own synthesis. The allocation test replaces the program's
# allocation functions, so it has a program of its own.
ormix_test(audio audio_noise ${CMAKE_CURRENT_LIST_DIR}/test_noise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_signals.cpp LIBS ormix_noise_burst)
ormix_test(audio audio_noise_alloc ${CMAKE_CURRENT_LIST_DIR}/test_noise_alloc.cpp LIBS alloc_failure)
# A real capture stream (ALSA's file device as the microphone) whose
# detector is freed by its callback.
ormix_test(audio audio_noise_stream ${CMAKE_CURRENT_LIST_DIR}/test_noise_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_signals.cpp)
