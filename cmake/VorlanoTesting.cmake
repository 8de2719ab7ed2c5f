# How many shards an area's test executable runs in at most. Each shard is one process that runs
# its part of the executable's tests (GoogleTest's sharding), so the start-up of a test process
# is paid a few times per area rather than once per test, and ctest still spreads an area over
# the cores.
set(VORLANO_TEST_SHARDS_MAX 8 CACHE STRING "Most shards of one test executable")
# One shard per this many test sources.
set(VORLANO_TEST_SOURCES_PER_SHARD 8 CACHE STRING "Test sources per shard of a test executable")
# A shard that runs longer than this (seconds) has hung.
set(VORLANO_TEST_SHARD_TIMEOUT 900 CACHE STRING "Time limit of one test shard in seconds")

# The main program of the test executables: it puts back the environment, working folder,
# file-mode mask and C locale after each test.
add_library(vorlano_test_main STATIC ${CMAKE_SOURCE_DIR}/testing/test_main.cpp)
target_link_libraries(vorlano_test_main PUBLIC GTest::gtest)
# GoogleTest's header (about 100,000 lines once preprocessed) is parsed once, as a precompiled
# header of the main program that every test source reuses. A precompiled header serves only
# sources compiled with the same code model, so the main program and the test sources take the
# compiler's default (position-independent executables) rather than -fPIC.
set_target_properties(vorlano_test_main PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_precompile_headers(vorlano_test_main PRIVATE <gtest/gtest.h>)
vorlano_pch_cache_friendly(vorlano_test_main)
# In the sanitizer build the test sources themselves are not optimised: they compile in about half
# the time, and the sanitizers check them all the same; the code under test keeps its -O1. The
# main program shares the setting, since its precompiled header must match.
if(VORLANO_SANITIZE OR VORLANO_SANITIZE_THREAD)
    set(VORLANO_TEST_OPTIMIZATION -O0 CACHE STRING "Optimisation of the test sources")
    set(VORLANO_TEST_OPTIONS ${VORLANO_TEST_OPTIMIZATION})
    # UndefinedBehaviorSanitizer's checks were about two fifths of a test batch's compile time
    # under GCC. The test sources go without them; the library, the extensions and everything
    # else the tests run keep them, the test programs link the sanitizer's run-time, and
    # AddressSanitizer stays on for the test sources as well (it has found faults in tests).
    # Inline and template code of our headers that a test source instantiates goes unchecked in
    # that copy; the library's own calls run its checked copy.
    option(VORLANO_TEST_SOURCES_UBSAN "Check the test sources themselves for undefined behaviour"
           OFF)
    if(NOT VORLANO_TEST_SOURCES_UBSAN)
        list(APPEND VORLANO_TEST_OPTIONS -fno-sanitize=undefined)
    endif()
    # Nor do the test sources carry line tables (a sixth of a test batch's compile time): a
    # failing expectation names its file and line by itself, and a sanitizer's report still gives
    # the test's function and the lines of the code under test. -g1 puts them back.
    set(VORLANO_TEST_DEBUG_INFO -g0 CACHE STRING "Debug information of the test sources")
    list(APPEND VORLANO_TEST_OPTIONS ${VORLANO_TEST_DEBUG_INFO})
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Optimised, GCC 12 inlines the library's string copies into test bodies that build strings
    # from literals and reports bounds it cannot see in <bits/char_traits.h>; the code under test
    # keeps these warnings.
    set(VORLANO_TEST_WARNING_OPTIONS -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow
                                     -Wno-stringop-overread)
    set(VORLANO_TEST_OPTIONS ${VORLANO_TEST_WARNING_OPTIONS})
endif()
target_compile_options(vorlano_test_main PRIVATE ${VORLANO_TEST_OPTIONS})

# vorlano_test_program(<target>): a GoogleTest program of ours, built as the test programs are:
# the test main program, the precompiled GoogleTest header and the test sources' options.
function(vorlano_test_program name)
    target_link_libraries(${name} PRIVATE vorlano_test_main GTest::gtest)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             POSITION_INDEPENDENT_CODE OFF)
    target_precompile_headers(${name} REUSE_FROM vorlano_test_main)
    target_compile_options(${name} PRIVATE ${VORLANO_TEST_OPTIONS})
    # A test program that is not position-independent has no relocations of its own to apply
    # when it starts (about a fifth of a sanitizer test process's start-up).
    target_link_options(${name} PRIVATE -no-pie)
endfunction()

# vorlano_add_tests(<name> SOURCES <files...> [LIBRARIES <targets...>] [SHARDS <n>]
#                   [OWN_PROCESS <test patterns...>])
# One GoogleTest executable per area, run by ctest as the tests <name>/shard<i>of<n>. Tests that
# need a process to themselves (they crash it, change its signal handling or leave state that
# cannot be put back) are named by GoogleTest patterns (Suite.Test, Suite.*) in OWN_PROCESS:
# each pattern runs alone as the test <name>/<pattern>, and the shards leave it out.
function(vorlano_add_tests name)
    cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;LIBRARIES;OWN_PROCESS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    vorlano_test_program(${name})
    vorlano_unity_build(${name})

    set(shards ${ARG_SHARDS})
    if(NOT shards)
        list(LENGTH ARG_SOURCES count)
        math(EXPR shards "(${count} + ${VORLANO_TEST_SOURCES_PER_SHARD} - 1) \
                          / ${VORLANO_TEST_SOURCES_PER_SHARD}")
        if(shards GREATER VORLANO_TEST_SHARDS_MAX)
            set(shards ${VORLANO_TEST_SHARDS_MAX})
        elseif(shards LESS 1)
            set(shards 1)
        endif()
    endif()

    # The checkout and the build tree, which tests find their files and helper programs in
    # (testing/test_paths.h): handed over at run time, so that no compile flag carries
    # a path of the checkout and a clone in another folder takes every object from the cache.
    set(environment "VORLANO_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORLANO_BUILD_DIR=${CMAKE_BINARY_DIR}")
    set(filter)
    foreach(pattern IN LISTS ARG_OWN_PROCESS)
        add_test(NAME ${name}/${pattern} COMMAND ${name} --gtest_filter=${pattern})
        # A pattern that matches no test (a test renamed or removed) fails rather than passing
        # with nothing run.
        set_tests_properties(${name}/${pattern} PROPERTIES ENVIRONMENT "${environment}"
                             TIMEOUT ${VORLANO_TEST_SHARD_TIMEOUT}
                             FAIL_REGULAR_EXPRESSION "Running 0 tests from")
        string(APPEND filter ":${pattern}")
    endforeach()
    set(arguments)
    if(filter)
        string(SUBSTRING "${filter}" 1 -1 filter)
        set(arguments --gtest_filter=-${filter})
    endif()

    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(test ${name}/shard${number}of${shards})
        add_test(NAME ${test} COMMAND ${name} ${arguments})
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
            TIMEOUT ${VORLANO_TEST_SHARD_TIMEOUT})
    endforeach()
endfunction()

# vorlano_add_benchmark(<name> <files...>): Google Benchmark programs, run by hand.
function(vorlano_add_benchmark name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE vorlano benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    # Benchmarks build their fixtures the way tests do, and meet the same false bounds warnings.
    target_compile_options(${name} PRIVATE ${VORLANO_TEST_WARNING_OPTIONS})
    # Without an extension manager the kernel loads the Unicode service's module from the
    # Extensions folder on first use (a plain-text access, a font name, a case mapping), and the
    # program's parts read their compiled resources, so a benchmark built alone in a fresh tree
    # needs both built too.
    add_dependencies(${name} ICU vorlano_resources)
endfunction()
