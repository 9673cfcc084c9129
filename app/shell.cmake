# The Qt building blocks of the shell: the start-up step scheduler, the
# platform layer, the agreement dialog, the about window and the tray menu,
# with the compiled-in tray icons. The application object ties them together.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Concurrent)
# The autostart entry is read with GLib's key-file reader, as the session reads it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

# Contents of the deliverable that a packager may change.
set(ORMIX_DONATION_URL "https://ormix.example.org/donate" CACHE STRING
    "Page the tray menu's donation entry opens")
set(ORMIX_ABOUT_VERSION "v0.0.8.29-1332-r3068o36" CACHE STRING "Version text of the about window")
set(ORMIX_ABOUT_BUILD "1332" CACHE STRING "Build number of the about window")

ormix_subsystem(shell
  ${CMAKE_CURRENT_LIST_DIR}/InitStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EULADialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EULADialog.ui
  ${CMAKE_CURRENT_LIST_DIR}/AboutWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutWindow.ui
  ${CMAKE_CURRENT_LIST_DIR}/TrayMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources/icons.qrc)
set_target_properties(ormix_shell PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
target_include_directories(ormix_shell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ormix_shell PRIVATE
  ORMIX_DONATION_URL="${ORMIX_DONATION_URL}"
  ORMIX_ABOUT_VERSION="${ORMIX_ABOUT_VERSION}"
  ORMIX_ABOUT_BUILD="${ORMIX_ABOUT_BUILD}")
target_link_libraries(ormix_shell PUBLIC ormix_window Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Concurrent)
target_link_libraries(ormix_shell PRIVATE PkgConfig::GLIB)
