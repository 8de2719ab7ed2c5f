include(GoogleTest)

# vorlano_add_tests(<name> SOURCES <files...> [LIBRARIES <targets...>])
# One GoogleTest executable per area; each test case becomes a CTest test.
function(vorlano_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "VORLANO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# vorlano_add_benchmark(<name> <files...>): Google Benchmark programs, run by hand.
function(vorlano_add_benchmark name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE vorlano benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
