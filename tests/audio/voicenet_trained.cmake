# The recorded signals written out for the recipe, which records what
# voicenet_dump computes on them with the trained tables.
add_executable(voicenet_test_signals ${CMAKE_CURRENT_LIST_DIR}/write_signals.cpp)
set_target_properties(voicenet_test_signals PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# The built-in tables: layout, recorded probabilities, the whole detector.
ormix_test(audio voicenet_trained ${CMAKE_CURRENT_LIST_DIR}/test_voicenet_trained.cpp
  FIXTURES vad_speech ENV ORMIX_VAD_FIXTURES=${vad_fixtures})
