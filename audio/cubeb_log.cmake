# The log bridge: cubeb's log lines as finished text for the scripts.
target_sources(ormix_audio PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cubeb_log.cpp)
