# Noise detector: signals made in the test, the burst from the pattern
# generator's own synthesis. The allocation test replaces the program's
# allocation functions, so it has a program of its own.
ormix_test(audio audio_noise ${CMAKE_CURRENT_LIST_DIR}/test_noise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_signals.cpp LIBS ormix_noise_burst)
ormix_test(audio audio_noise_alloc ${CMAKE_CURRENT_LIST_DIR}/test_noise_alloc.cpp LIBS alloc_failure)
