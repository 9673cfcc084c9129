# Voice-activity detector: the WebRTC frame detector layer, the detector's
# state machine with its delivery thread, and the exports the scripts call.
#
# The WebRTC detector core comes from the static archive of Debian's audio
# processing package; none of its names may leave libormix, hence
# --exclude-libs on it.
find_package(Threads REQUIRED)
find_library(WEBRTC_AUDIO_PROCESSING_ARCHIVE libwebrtc_audio_processing.a REQUIRED)
target_sources(ormix_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fvad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vad_delivery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vad_seams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vad_network.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vad_api.cpp)
target_link_libraries(ormix_audio PRIVATE ${WEBRTC_AUDIO_PROCESSING_ARCHIVE} Threads::Threads)
target_link_options(ormix_audio INTERFACE -Wl,--exclude-libs,libwebrtc_audio_processing.a)

# voicenet_dump --vad: the network as the detector drives it.
target_sources(voicenet_dump PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools/voicenet_dump_vad.cpp)
