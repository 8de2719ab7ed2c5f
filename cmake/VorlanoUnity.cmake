# Unity builds: a target's sources are compiled a batch at a time, each batch one translation unit
# that includes its sources, so the headers they share (the library's own, the standard library,
# GoogleTest) are parsed and instantiated once per batch rather than once per source.
#
# The batches are written here rather than by CMake's UNITY_BUILD, whose batch files include each
# source by its absolute path: the compiler cache would then see other contents in every checkout
# and a clean clone would reuse nothing. These batch files name their sources relative to the
# source root, which is on the include path.
#
# A source stays out of the batches, and is compiled on its own, when
#   - it has SKIP_UNITY_BUILD_INCLUSION set (say why in a comment beside it), or
#   - it has compile definitions, options, flags or include folders of its own, or is generated,
#     or lies outside the source tree, or is not C++.
# Sources in one batch share one translation unit: names local to a source (in an unnamed
# namespace or static) must differ from those of the other sources of its target.
option(VORLANO_UNITY_BUILD "Compile the test programs in batches of sources" ON)
set(VORLANO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# vorlano_unity_build(<target> [BATCH_SIZE <n>]): compile <target>'s sources in batches. The
# batches are made at the end of the configuration (vorlano_write_unity_batches), when every source
# and every source property of the target is known.
function(vorlano_unity_build target)
    cmake_parse_arguments(ARG "" "BATCH_SIZE" "" ${ARGN})
    if(NOT ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE ${VORLANO_UNITY_BATCH_SIZE})
    endif()
    set_property(GLOBAL APPEND PROPERTY VORLANO_UNITY_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY VORLANO_UNITY_BATCH_SIZE ${ARG_BATCH_SIZE})
endfunction()

# Whether <source> of <target> can join a batch; sets <out> to its absolute path or to "".
function(vorlano_unity_member target source out)
    set(${out} "" PARENT_SCOPE)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE inside)
    if(NOT inside)
        return()
    endif()
    foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY COMPILE_DEFINITIONS
                     COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
        if(value)
            return()
        endif()
    endforeach()
    set(${out} ${path} PARENT_SCOPE)
endfunction()

# Writes <file> with <content> unless it holds that already, so an unchanged batch is not rebuilt.
function(vorlano_write_if_changed file content)
    if(EXISTS ${file})
        file(READ ${file} old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${file} "${content}")
endfunction()

function(vorlano_write_unity_batches)
    if(NOT VORLANO_UNITY_BUILD)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY VORLANO_UNITY_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(size ${target} VORLANO_UNITY_BATCH_SIZE)
        get_target_property(sources ${target} SOURCES)
        set(folder ${CMAKE_BINARY_DIR}/unity/${target})
        set(members)
        set(alone)
        foreach(source IN LISTS sources)
            vorlano_unity_member(${target} ${source} path)
            if(path)
                list(APPEND members ${path})
            else()
                list(APPEND alone ${source})
            endif()
        endforeach()
        list(LENGTH members count)
        if(count LESS 2)
            continue()
        endif()
        set(batch 0)
        set(content "")
        set(in_batch 0)
        set(written)
        foreach(path IN LISTS members)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR}
                       OUTPUT_VARIABLE relative)
            string(APPEND content "#include \"${relative}\"\n")
            math(EXPR in_batch "${in_batch} + 1")
            if(in_batch EQUAL size)
                vorlano_write_if_changed(${folder}/batch_${batch}.cpp
                    "// Sources of ${target} compiled as one unit (generated).\n${content}")
                list(APPEND written ${folder}/batch_${batch}.cpp)
                math(EXPR batch "${batch} + 1")
                set(content "")
                set(in_batch 0)
            endif()
        endforeach()
        if(in_batch GREATER 0)
            vorlano_write_if_changed(${folder}/batch_${batch}.cpp
                "// Sources of ${target} compiled as one unit (generated).\n${content}")
            list(APPEND written ${folder}/batch_${batch}.cpp)
        endif()
        # Batches left over from a configuration with more sources would only confuse.
        file(GLOB stale ${folder}/batch_*.cpp)
        foreach(file IN LISTS stale)
            if(NOT file IN_LIST written)
                file(REMOVE ${file})
            endif()
        endforeach()
        # The target compiles the batches and the sources that stay alone; a source of a batch is
        # no longer compiled by itself (its file properties stay untouched: another target of its
        # folder may compile it alone).
        set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${written})
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # GCC takes the included sources for headers and warns of their types that use the
            # unnamed namespace; in a source of its own that is no fault.
            set_source_files_properties(${written} TARGET_DIRECTORY ${target}
                                        PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
        endif()
    endforeach()
endfunction()
