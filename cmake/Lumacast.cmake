# Helpers shared by every folder of the build.

# Half of a program source's compile time in a checking build goes to parsing and checking,
# and most sources start with the same standard headers: each library and program parses
# them once, into a precompiled header of its own (its flags differ from target to
# target, so none is shared). Only with clang, whose checking build builds everything.
function(lumacast_common_headers name)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(headers)
    foreach(h algorithm atomic chrono cmath cstdio cstdlib cstring filesystem fstream functional map memory mutex
              set sstream string thread vector)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
    endforeach()
    target_precompile_headers(${name} PRIVATE ${headers})
  endif()
endfunction()

# A checking build compiles the sources of a library or program in batches (one unity file
# of LUMACAST_UNITY_BATCH sources each): the headers they share are parsed once a batch.
# A developer's build stays file by file, so that an error names its own file. A source
# whose headers' macros must not reach its neighbours is kept out of its batch
# (SKIP_UNITY_BUILD_INCLUSION, with its reason beside it).
function(lumacast_unity name)
  if(LUMACAST_LEAN_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMACAST_UNITY_BATCH})
  endif()
endfunction()

# lumacast_library(name SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A static library of the program (platform, swf, jobmodel, ...), linked into the program.
function(lumacast_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  lumacast_common_headers(${name})
  lumacast_unity(${name})
endfunction()

# The run path of everything in the program folder is $ORIGIN alone, in the build tree too:
# CMake would add the absolute folder of every linked library of the build, and a copied
# program folder would then load whatever someone put in that folder first.
set(LUMACAST_ORIGIN_RPATH BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")

# lumacast_shared_library(name SOURCES ... [LIBS ...])
# A shared library of the program folder (libmorv*.so): exports only what is marked,
# finds its neighbours through $ORIGIN, lands beside the program.
function(lumacast_shared_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  lumacast_common_headers(${name})
  lumacast_unity(${name})
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    ${LUMACAST_ORIGIN_RPATH}
    LIBRARY_OUTPUT_DIRECTORY ${LUMACAST_PROGRAM_DIR})
endfunction()

# lumacast_program(name SOURCES ... [LIBS ...]): an executable of the program folder.
function(lumacast_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  lumacast_common_headers(${name})
  lumacast_unity(${name})
  set_target_properties(${name} PROPERTIES
    ${LUMACAST_ORIGIN_RPATH}
    RUNTIME_OUTPUT_DIRECTORY ${LUMACAST_PROGRAM_DIR})
endfunction()

# lumacast_tool(name SOURCES ... [LIBS ...]): a build-time generator, run by the build.
function(lumacast_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  lumacast_common_headers(${name})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "${LUMACAST_PROGRAM_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

# lumacast_test(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [COST s] [DEPENDS fixture...]
#               [APART])
# One GoogleTest executable. Its cases are registered with CTest a suite at a time: one
# test "<program>.<suite>.*" runs the suite's cases in one process. A process of the
# checking build costs a quarter of a second of processor time to start and end (its
# libraries, the leak check at exit), more than most cases, and four times that on a busy
# machine. APART registers every case as a test of its own, for programs whose cases are
# long (conversions, playing in real time), so that a parallel run spreads them over the
# processors; a COST, the label "desktop" (every case starts a display of its own) or
# "ruffle" (a browser) imply it.
# COST: about how many seconds each of its cases takes, given to the long ones so that a
# parallel run starts them first and does not end waiting on one started last. CTest
# orders the others by the times it kept of earlier runs (a fresh build: the times
# scripts/test copies from tests/ctest-costs.txt); a COST given here wins over those, so
# it is for a program whose every case is long, or whose cases are not listed there yet.
# The label "threads" marks tests that exercise threads: they also run under ThreadSanitizer.
# Tests run with LUMACAST_PROGRAM_DIR, LUMACAST_SOURCE_DIR, LUMACAST_NODE_DIR in the environment.
function(lumacast_test name)
  cmake_parse_arguments(A "APART" "TIMEOUT;COST" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  if(A_COST OR "desktop" IN_LIST A_LABELS OR "ruffle" IN_LIST A_LABELS)
    set(A_APART ON)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # A checking build leaves the tests' own code unoptimised: their time is spent in the
  # libraries they check, which keep -O1, and test files compile a third faster.
  if(LUMACAST_LEAN_BUILD)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # A test program is no fuzz target: its own code needs none of libFuzzer's counters
  # (the libraries it links keep theirs), which cost a quarter of its compile time.
  if(LUMACAST_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # Every case is a process of its own, and each start of a position-independent test
  # program under AddressSanitizer first applies its quarter of a million relative
  # relocations (sanitizer and coverage tables), which dirties its data pages: linked at a
  # fixed address it starts with none (jobmodel_tests: 0.1 s of processor time less a case).
  # Only in the AddressSanitizer build, which runs nearly every case.
  if(LUMACAST_SANITIZE)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  if(TARGET test_asan_memmove)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:test_asan_memmove>)
  endif()
  target_precompile_headers(${name} REUSE_FROM test_pch)
  # The shared header is C++; a C source of a test program goes without.
  foreach(src IN LISTS A_SOURCES)
    if(src MATCHES "\\.c$")
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "${LUMACAST_PROGRAM_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The environment reaches the test through `env` as its launcher, which serves both
  # the discovery of the cases and their runs. Windows stay off the developer's display
  # (a desktop test starts its own display and clears LUMACAST_HEADLESS). As the program
  # does at start, the launcher ignores SIGXFSZ: under a file-size limit writes fail with
  # an error the code reports, instead of the signal ending the test.
  # The program's web view (WebKit) compiles the Flash player's WebAssembly once more in
  # its optimising tier after it has run a while: a test watches a movie for seconds and
  # never earns that back (a preview test: 28 s of processor time with it, 14 s without),
  # so under test the engine stays in the tier below, which runs the same code. In the
  # same way the tests' own browser compiles it in its first tier only (tests/harness).
  # The test's limit goes with it, so that a desktop test can say where it and its
  # programs stand shortly before CTest ends it (tests/support/desktop.h).
  set(launcher env --ignore-signal=XFSZ LUMACAST_HEADLESS=1 LUMACAST_PROGRAM_DIR=${LUMACAST_PROGRAM_DIR}
    LUMACAST_SOURCE_DIR=${CMAKE_SOURCE_DIR} LUMACAST_NODE_DIR=${LUMACAST_NODE_DIR} LUMACAST_BUILD_DIR=${CMAKE_BINARY_DIR}
    JSC_useOMGJIT=false LUMACAST_TEST_TIMEOUT=${A_TIMEOUT})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  set(props
    TIMEOUT ${A_TIMEOUT})
  if(A_COST)
    list(APPEND props COST ${A_COST})
  endif()
  # Properties whose value is a list (two labels, two fixtures) cannot pass through the
  # discovery's PROPERTIES, which flattens them: every item after the first would be read
  # as a property name. They are set on the discovered cases by a script of their own,
  # which CTest runs right after the discovery's.
  set(lists)
  if(A_LABELS)
    string(APPEND lists " LABELS \"${A_LABELS}\"")
    if("threads" IN_LIST A_LABELS)
      add_dependencies(thread_tests ${name})
    endif()
    # The Flash-player tests ("ruffle") run beside each other: their shots wait for the
    # state they show (harness::Until), and a movie that times itself plays held on its
    # own clock, so none depends on when a picture lands. Those that also run the program
    # on a display of their own ("desktop") start its web view helper, whose browser waits
    # at the lowest priority until a view takes it: two of them side by side on two busy
    # processors left one silent until its limit (480 s; 39 s alone), so they take turns.
    if("ruffle" IN_LIST A_LABELS AND "desktop" IN_LIST A_LABELS)
      list(APPEND props RESOURCE_LOCK program_web_view)
    endif()
  endif()
  # The Flash-player tests play in the browser of the session (tests/harness).
  if("ruffle" IN_LIST A_LABELS)
    list(APPEND A_DEPENDS harness_browser)
  endif()
  if(A_DEPENDS)
    string(APPEND lists " FIXTURES_REQUIRED \"${A_DEPENDS}\"")
  endif()
  # The cases are listed right after the link, while the build has other work for the
  # other processors; listed when CTest starts, every test program would first be run
  # once, one after the other, before the first test.
  if(A_APART)
    gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  else()
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    add_custom_command(TARGET ${name} POST_BUILD
      BYPRODUCTS "${suites_file}"
      COMMAND "${CMAKE_COMMAND}" -D "TEST_PROGRAM=${name}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
        -D "TEST_EXECUTOR=${launcher}" -D "TEST_PROPERTIES=${props}" -D "TEST_LIST=${name}_TESTS"
        -D "CTEST_FILE=${suites_file}" -P "${CMAKE_SOURCE_DIR}/cmake/SuiteTests.cmake"
      VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    file(WRITE "${include_file}" "if(EXISTS \"${suites_file}\")\n  include(\"${suites_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
  if(lists)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake")
    file(WRITE "${script}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES${lists})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# lumacast_benchmark(name SOURCES ... [LIBS ...]): a Google Benchmark program (never a test).
function(lumacast_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LUMACAST_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "${LUMACAST_PROGRAM_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# lumacast_fuzzer(name SOURCES ... [LIBS ...] [CORPUS dir] [RSS_LIMIT_MB n])
# A fuzz target (LLVMFuzzerTestOneInput). Built with clang it is a real libFuzzer binary;
# built with g++ it is linked with a small driver that replays the corpus and then feeds
# seeded random mutations of it. Either way CTest runs it briefly. RSS_LIMIT_MB (2048 when
# not given) fails the run when its peak memory goes beyond; AddressSanitizer's quarantine
# of freed memory is kept to a quarter of it.
function(lumacast_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;RSS_LIMIT_MB" "SOURCES;LIBS" ${ARGN})
  if(NOT A_RSS_LIMIT_MB)
    set(A_RSS_LIMIT_MB 2048)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "${LUMACAST_PROGRAM_DIR}"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # libFuzzer adds what it finds to its first corpus folder: a folder of the build,
    # so that the seeds in the source tree stay as they are.
    set(work_corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    file(MAKE_DIRECTORY ${work_corpus})
    set(run_args -max_total_time=10 -rss_limit_mb=${A_RSS_LIMIT_MB} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}- ${work_corpus})
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/driver.cpp)
    set(run_args --seconds=10 --rss-limit-mb=${A_RSS_LIMIT_MB})
  endif()
  if(A_CORPUS)
    list(APPEND run_args ${A_CORPUS})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} ${run_args})
  math(EXPR quarantine "${A_RSS_LIMIT_MB} / 4")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 120
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::quarantine_size_mb=${quarantine}")
  add_dependencies(fuzzers ${name})
endfunction()
