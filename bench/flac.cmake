# FLAC encoders against the flac command line on the same 16-bit PCM;
# bench/flac_vs_cli.sh installs the command line (a benchmark-only peer) and
# runs it.
ormix_bench(audio flac ${CMAKE_CURRENT_LIST_DIR}/flac_encode.cpp)
target_link_libraries(bench_flac PRIVATE flac_decoded)
