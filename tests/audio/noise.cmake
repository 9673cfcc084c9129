# Noise detector: signals made in the test, the burst from the pattern
# generator's own synthesis. The allocation test replaces the program's
# allocation functions, so it has a program of its own.
ormix_test(audio audio_noise test_noise.cpp noise_signals.cpp LIBS ormix_noise_burst)
ormix_test(audio audio_noise_alloc test_noise_alloc.cpp)
