# Voice-activity detector: the frame detector layer, the state machine on
# scripted decisions, creation and framing through the exports, memory,
# delivery, and the real path on a spoken phrase.
ormix_test(audio fvad ${CMAKE_CURRENT_LIST_DIR}/test_fvad.cpp)
ormix_test(audio vad_states ${CMAKE_CURRENT_LIST_DIR}/test_vad_states.cpp)
ormix_test(audio vad_api ${CMAKE_CURRENT_LIST_DIR}/test_vad_api.cpp TSAN)
ormix_test(audio vad_delivery ${CMAKE_CURRENT_LIST_DIR}/test_vad_delivery.cpp TSAN)
ormix_test(audio vad_alloc ${CMAKE_CURRENT_LIST_DIR}/test_vad_alloc.cpp LIBS alloc_failure)

# Speech fixtures, made by a set-up step before the tests that read them.
set(vad_fixtures ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
ormix_test(audio vad_speech ${CMAKE_CURRENT_LIST_DIR}/test_vad_speech.cpp
  FIXTURES vad_speech ENV ORMIX_VAD_FIXTURES=${vad_fixtures})
ormix_test(audio vad_stream ${CMAKE_CURRENT_LIST_DIR}/test_vad_stream.cpp FIXTURES vad_speech
  LIBS ${CMAKE_DL_LIBS} ENV ORMIX_VAD_FIXTURES=${vad_fixtures})
add_dependencies(test_vad_stream ormix)
add_test(NAME audio.vad_fixtures
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.sh ${vad_fixtures})
set_tests_properties(audio.vad_fixtures PROPERTIES FIXTURES_SETUP vad_speech LABELS audio)
if(NOT ORMIX_TSAN)
  add_test(NAME audio.voicenet_dump_vad
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_dump_vad.sh $<TARGET_FILE:voicenet_dump> ${vad_fixtures})
  set_tests_properties(audio.voicenet_dump_vad PROPERTIES FIXTURES_REQUIRED vad_speech LABELS audio)
endif()
