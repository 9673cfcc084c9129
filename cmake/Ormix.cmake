# Build rules shared by every subsystem.
#
# Each subsystem is a static, position-independent library with hidden
# symbols; libormix is built from their object files and exports only what
# cmake/libormix.map lists. Tests link the subsystem libraries directly, so
# they can reach internals that the shared library hides.

add_library(ormix_common INTERFACE)
target_include_directories(ormix_common INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(ormix_common INTERFACE
  -Wall -Wextra
  # Numeric code is pinned bit for bit: no fused multiply-add behind our back.
  -ffp-contract=off)

if(ORMIX_SANITIZE AND ORMIX_TSAN)
  message(FATAL_ERROR "ORMIX_SANITIZE and ORMIX_TSAN cannot be combined")
endif()
if(ORMIX_SANITIZE)
  set(ORMIX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
elseif(ORMIX_TSAN)
  set(ORMIX_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(ORMIX_SANITIZER_FLAGS)
  add_compile_options(${ORMIX_SANITIZER_FLAGS})
  add_link_options(${ORMIX_SANITIZER_FLAGS})
endif()

# ormix_subsystem(NAME SOURCES...) makes target ormix_NAME and queues it
# for libormix.
function(ormix_subsystem name)
  add_library(ormix_${name} STATIC ${ARGN})
  set_target_properties(ormix_${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(ormix_${name} PUBLIC ormix_common)
  set_property(GLOBAL APPEND PROPERTY ORMIX_SUBSYSTEMS ormix_${name})
endfunction()

# The shared library: the object files of every queued subsystem. Linking
# each subsystem's archive as well brings its usage requirements (Qt, the
# interpreter, libbson...) and pulls no second copy, since every symbol the
# archives hold is already defined by the objects. Subsystems may therefore
# link one another like any library.
function(ormix_add_library)
  get_property(parts GLOBAL PROPERTY ORMIX_SUBSYSTEMS)
  # A shared library needs at least one source file of its own.
  set(anchor ${CMAKE_BINARY_DIR}/libormix_anchor.c)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "/* libormix is made of its subsystem libraries. */\n")
  add_library(ormix SHARED ${anchor})
  set(map ${PROJECT_SOURCE_DIR}/cmake/libormix.map)
  foreach(part IN LISTS parts)
    target_sources(ormix PRIVATE $<TARGET_OBJECTS:${part}>)
    target_link_libraries(ormix PRIVATE ${part})
  endforeach()
  target_link_options(ormix PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_target_properties(ormix PROPERTIES LINK_DEPENDS ${map}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()
