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
set(VORLANO_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build")

# Makes <target>'s precompiled header one that the compiler cache can reuse in another checkout.
# clang writes the absolute paths of the checkout into a precompiled header, so its bytes differ
# between checkouts and the compiler cache would see a new header in each. Each checkout builds
# its own (a few seconds), and cmake/pch_sum.sh writes beside it a digest of what it was made
# from, with the checkout's path left out, which the cache hashes in its place
# (CCACHE_PCH_EXTSUM); the sources that use it name it by the compiler driver's option, whose path
# the cache takes relative to the source root. clang also records the header's modification time
# and refuses the result when the header is newer: left out too.
function(vorlano_pch_cache_friendly target)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    target_compile_options(${target} PRIVATE
                           "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    if(VORLANO_CCACHE)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_SOURCE_DIR}/cmake/pch_sum.sh;${CMAKE_SOURCE_DIR};${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
endfunction()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
endif()

# vorlano_unity_build(<target> [BATCH_SIZE <n>] [RENAME <symbol> <prefix>] [PCH <header>...]):
# compile <target>'s sources in batches. The batches are made at the end of the configuration
# (vorlano_write_unity_batches), when every source and every source property of the target is
# known. With RENAME every source defines <symbol> under a name of its own, <prefix> followed by
# the source's file name without its extension (a macro around its #include in the batch, or a
# compile definition of a source that compiles alone): sources that each define the same entry
# point (the fuzz targets') can then share one program. With PCH the batches share one precompiled
# header of the <header>s; the sources that compile alone (other options) do without it.
function(vorlano_unity_build target)
    cmake_parse_arguments(ARG "" "BATCH_SIZE" "RENAME;PCH" ${ARGN})
    if(NOT ARG_BATCH_SIZE)
        set(ARG_BATCH_SIZE ${VORLANO_UNITY_BATCH_SIZE})
    endif()
    set_property(GLOBAL APPEND PROPERTY VORLANO_UNITY_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY VORLANO_UNITY_BATCH_SIZE ${ARG_BATCH_SIZE})
    set_property(TARGET ${target} PROPERTY VORLANO_UNITY_RENAME ${ARG_RENAME})
    set_property(TARGET ${target} PROPERTY VORLANO_UNITY_PCH ${ARG_PCH})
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

# The names that <source> declares at file level (lines that begin in the first column: types,
# functions, constants, variables), roughly: enough to keep two sources that declare the same
# local name out of one batch.
function(vorlano_unity_file_names source out)
    file(STRINGS ${source} lines REGEX "^[A-Za-z]")
    set(names)
    foreach(line IN LISTS lines)
        if(line MATCHES "^(extern|namespace|template|return|#)")
            continue()
        endif()
        if(line MATCHES "^(struct|class|union|enum class|enum|using) +([A-Za-z_][A-Za-z0-9_]*)")
            list(APPEND names ${CMAKE_MATCH_2})
        elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *[(=[{;]")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# The renamed symbol of <source> under RENAME <symbol> <prefix> (see vorlano_unity_build).
function(vorlano_unity_renamed source prefix out)
    cmake_path(GET source STEM stem)
    set(${out} ${prefix}${stem} PARENT_SCOPE)
endfunction()

# Under RENAME, the sources of <target> that compile alone define their symbol by a compile
# definition.
function(vorlano_unity_rename_alone target)
    get_target_property(rename ${target} VORLANO_UNITY_RENAME)
    if(NOT rename)
        return()
    endif()
    list(GET rename 0 symbol)
    list(GET rename 1 prefix)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT source MATCHES "/unity/${target}/batch_")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
            vorlano_unity_renamed(${path} ${prefix} renamed)
            set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND
                         PROPERTY COMPILE_DEFINITIONS ${symbol}=${renamed})
        endif()
    endforeach()
endfunction()

function(vorlano_write_unity_batches)
    get_property(targets GLOBAL PROPERTY VORLANO_UNITY_TARGETS)
    if(NOT VORLANO_UNITY_BUILD)
        foreach(target IN LISTS targets)
            vorlano_unity_rename_alone(${target})
        endforeach()
        return()
    endif()
    foreach(target IN LISTS targets)
        get_target_property(size ${target} VORLANO_UNITY_BATCH_SIZE)
        get_target_property(rename ${target} VORLANO_UNITY_RENAME)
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
            vorlano_unity_rename_alone(${target})
            continue()
        endif()
        # The batch of each source: in order, <size> at a time; under RENAME (the fuzz entries,
        # whose file-local names often repeat) the first batch with room that declares none of the
        # source's file-level names.
        set(batches 0)
        set(index 0)
        foreach(path IN LISTS members)
            if(rename)
                vorlano_unity_file_names(${path} names)
                set(batch 0)
                while(batch LESS batches)
                    set(clash OFF)
                    foreach(name IN LISTS names)
                        if(name IN_LIST batch_names_${batch})
                            set(clash ON)
                            break()
                        endif()
                    endforeach()
                    list(LENGTH batch_members_${batch} taken)
                    if(NOT clash AND taken LESS size)
                        break()
                    endif()
                    math(EXPR batch "${batch} + 1")
                endwhile()
                list(APPEND batch_names_${batch} ${names})
            else()
                math(EXPR batch "${index} / ${size}")
            endif()
            if(NOT batch LESS batches)
                math(EXPR batches "${batch} + 1")
            endif()
            list(APPEND batch_members_${batch} ${path})
            math(EXPR index "${index} + 1")
        endforeach()
        set(written)
        math(EXPR last "${batches} - 1")
        foreach(batch RANGE ${last})
            set(content "")
            foreach(path IN LISTS batch_members_${batch})
                cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR}
                           OUTPUT_VARIABLE relative)
                if(rename)
                    list(GET rename 0 symbol)
                    list(GET rename 1 prefix)
                    vorlano_unity_renamed(${path} ${prefix} renamed)
                    string(APPEND content "#define ${symbol} ${renamed}\n"
                                          "#include \"${relative}\"\n#undef ${symbol}\n")
                else()
                    string(APPEND content "#include \"${relative}\"\n")
                endif()
            endforeach()
            vorlano_write_if_changed(${folder}/batch_${batch}.cpp
                "// Sources of ${target} compiled as one unit (generated).\n${content}")
            list(APPEND written ${folder}/batch_${batch}.cpp)
            unset(batch_members_${batch})
            unset(batch_names_${batch})
        endforeach()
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
        vorlano_unity_rename_alone(${target})
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
        get_target_property(pch ${target} VORLANO_UNITY_PCH)
        if(pch)
            target_precompile_headers(${target} PRIVATE ${pch})
            vorlano_pch_cache_friendly(${target})
            if(alone)
                set_source_files_properties(${alone} TARGET_DIRECTORY ${target}
                                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endif()
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # GCC takes the included sources for headers and warns of their types that use the
            # unnamed namespace; in a source of its own that is no fault.
            set_source_files_properties(${written} TARGET_DIRECTORY ${target}
                                        PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
        endif()
    endforeach()
endfunction()
