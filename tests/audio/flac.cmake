# FLAC encoders: round trips through libFLAC's decoder.
ormix_test(audio audio_flac ${CMAKE_CURRENT_LIST_DIR}/test_flac.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flac_decode.cpp)
