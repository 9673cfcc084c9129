# Grammar automaton compiler: throughput benchmark, and the helper that the
# peer comparison script (bench/grammar_vs_openfst.sh) drives.
ormix_bench(grammar grammar ${CMAKE_CURRENT_LIST_DIR}/grammar_compile.cpp)
ormix_bench(grammar grammar_peer ${CMAKE_CURRENT_LIST_DIR}/grammar_peer.cpp)
