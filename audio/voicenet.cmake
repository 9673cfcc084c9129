# The voice network (features, layers, built-in weights) and its feature
# dump tool, which stays outside libormix.
target_sources(ormix_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/voicenet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voicenet_features.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voicenet_pitch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voicenet_layers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voicenet_weights.cpp)

add_executable(voicenet_dump
  ${CMAKE_CURRENT_LIST_DIR}/tools/voicenet_dump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/voicenet_model_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/npy_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/raw_samples.cpp)
target_link_libraries(voicenet_dump PRIVATE ormix_audio)
set_target_properties(voicenet_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
