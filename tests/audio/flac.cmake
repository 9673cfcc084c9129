# FLAC encoders: round trips through libFLAC's decoder.
ormix_test(audio audio_flac test_flac.cpp flac_decode.cpp)
