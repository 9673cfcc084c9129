# The application object, its start-up steps and the application C API: the
# part of the shell that ties the script bridge and the Qt building blocks
# together.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets)

set(ORMIX_ORGANIZATION_DOMAIN "ormix.example.org" CACHE STRING
    "Web domain of the maker, part of the application's identity in the settings store")

ormix_subsystem(application
  ${CMAKE_CURRENT_LIST_DIR}/App.h
  ${CMAKE_CURRENT_LIST_DIR}/App.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eula_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_app.h
  ${CMAKE_CURRENT_LIST_DIR}/om_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_app_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/om_platform_stubs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp)
set_target_properties(ormix_application PROPERTIES AUTOMOC ON)
target_include_directories(ormix_application PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(ormix_application PRIVATE
  ORMIX_ORGANIZATION_DOMAIN="${ORMIX_ORGANIZATION_DOMAIN}")
target_link_libraries(ormix_application PUBLIC ormix_shell ormix_bridge ormix_canvas
  Qt5::Core Qt5::Gui Qt5::Widgets)
