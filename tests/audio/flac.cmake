# FLAC encoders: round trips through libFLAC's decoder.
ormix_test(audio audio_flac ${CMAKE_CURRENT_LIST_DIR}/test_flac.cpp LIBS flac_decoded)
