# libFuzzer targets and their bounded runs, for the fuzz configuration only
# (clang, -DORMIX_FUZZ=ON; `scripts/build.sh fuzz` builds just the `fuzz`
# target, which makes every target and what it needs).
include_guard(GLOBAL)

set(ORMIX_FUZZ_SECONDS 60 CACHE STRING
    "Seconds each fuzz target runs under ctest when the environment sets no ORMIX_FUZZ_SECONDS")
set(ORMIX_FUZZ_GRACE 60 CACHE STRING
    "Seconds a fuzz target may run past its time before it is stopped as hung")

if(NOT TARGET fuzz)
  add_custom_target(fuzz)
endif()

# ormix_fuzz_target(NAME SOURCE LIBRARY...): the libFuzzer program fuzz_NAME
# in build-fuzz/fuzz/, linked with the LIBRARYs and made by the `fuzz` target.
function(ormix_fuzz_target name source)
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz fuzz_${name})
endfunction()

# ormix_fuzz_test(NAME [ARG...]): the ctest test fuzz.NAME, labelled fuzz,
# runs fuzz_NAME with the ARGs (libFuzzer options, seed folders) for
# ORMIX_FUZZ_SECONDS seconds (the test's environment's when set, this cache
# variable's otherwise) through tests/support/fuzz_timed.sh; what it finds
# goes to build-fuzz/fuzz/NAME/corpus, crash inputs to its artifacts/.
function(ormix_fuzz_test name)
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
  add_test(NAME fuzz.${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/support/fuzz_timed.sh ${ORMIX_FUZZ_SECONDS} ${ORMIX_FUZZ_GRACE}
      $<TARGET_FILE:fuzz_${name}> -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix=${work}/artifacts/ ${work}/corpus ${ARGN})
  # The wrapper bounds the run. ctest's limit, which overrides any
  # `ctest --timeout`, cannot know the time the environment gives: it lies
  # beyond the longest run the wrapper lets through (the largest time, the
  # grace, and a minute for stopping a hung target), so it never cuts one short.
  math(EXPR limit "2147483647 + ${ORMIX_FUZZ_GRACE} + 60")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
