# The voice network: features, pitch, layers, the mended faults, the hidden
# names, and the golden vectors of the independent numpy model.
ormix_test(audio voicenet_features ${CMAKE_CURRENT_LIST_DIR}/test_voicenet_features.cpp)
ormix_test(audio voicenet_pitch ${CMAKE_CURRENT_LIST_DIR}/test_voicenet_pitch.cpp)
ormix_test(audio voicenet_layers ${CMAKE_CURRENT_LIST_DIR}/test_voicenet_layers.cpp)
ormix_test(audio voicenet_faults ${CMAKE_CURRENT_LIST_DIR}/test_voicenet_faults.cpp)
ormix_test(audio voicenet_hidden ${CMAKE_CURRENT_LIST_DIR}/test_voicenet_hidden.cpp
  LIBS ${CMAKE_DL_LIBS})
add_dependencies(test_voicenet_hidden ormix)

if(NOT ORMIX_TSAN)
  add_test(NAME audio.voicenet_golden
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/model/test_golden.py
            $<TARGET_FILE:voicenet_dump>)
  set_tests_properties(audio.voicenet_golden PROPERTIES LABELS audio)
endif()
