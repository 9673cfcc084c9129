# The FLAC encoders, over Debian's libFLAC.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
target_sources(ormix_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/flac_encode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flac_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flac_buffer.cpp)
target_link_libraries(ormix_audio PUBLIC PkgConfig::FLAC)
