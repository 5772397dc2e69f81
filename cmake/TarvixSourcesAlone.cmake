# Each source compiles on its own, and the sources of one target compile
# together, whatever the unity batches are.
#
# A unity batch hides what a source lacks: an include or a using-directive
# of an earlier source in the batch stands in for its own, and the next
# change that moves a batch boundary breaks the build. Two file-local names
# of the same spelling in two sources clash as soon as a batch holds both.
# tarvix_sources_alone(<target>...) adds, for each target, the checks the
# build itself does not make, built by the target tarvix_sources_alone (not
# by "all"):
#   <target>_alone     every source compiled by itself, with the target's
#                      flags, for syntax only (in a unity build, for a
#                      target of more than one source);
#   <target>_together  all its sources in one batch (what any batch size
#                      could put side by side), for syntax only (for a
#                      target of more sources than a batch holds).
# Only the standard headers (and, for tests, the test framework) come from
# a precompiled header, so a missing include of the program's own headers
# fails. Neither check writes object code: the compiler launcher
# cmake/SyntaxOnly.sh runs the compiler with -fsyntax-only and leaves an
# empty object for the build tool, so a check is redone only when a source
# or a header it reads changes.

set(TARVIX_SYNTAX_ONLY ${CMAKE_CURRENT_LIST_DIR}/SyntaxOnly.sh)
if(NOT DEFINED TARVIX_ALONE_STANDARD_HEADERS)
  set(TARVIX_ALONE_STANDARD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <functional> <map> <memory> <mutex> <set> <string> <thread> <unordered_map> <utility> <vector>)
endif()
if(NOT TARGET tarvix_sources_alone)
  add_custom_target(tarvix_sources_alone)
endif()

function(tarvix_sources_alone)
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(checked)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT source MATCHES "^\\$<")
        if(NOT IS_ABSOLUTE "${source}")
          set(source ${source_dir}/${source})
        endif()
        list(APPEND checked ${source})
      endif()
    endforeach()
    if(NOT checked)
      continue()
    endif()
    # The target's own compile settings, and the usage requirements of what
    # it links, without linking anything.
    # What the target's own build leaves unchecked: one source is compiled
    # alone anyway, and sources that fit in one batch are compiled together.
    list(LENGTH checked count)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
    set(kinds)
    if(unity AND count GREATER 1)
      list(APPEND kinds alone)
    endif()
    if(count GREATER 1 AND (NOT unity OR (batch GREATER 0 AND count GREATER batch)))
      list(APPEND kinds together)
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(pch_from ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    foreach(kind IN LISTS kinds)
      set(check ${target}_${kind})
      add_library(${check} OBJECT EXCLUDE_FROM_ALL ${checked})
      foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
        get_target_property(values ${target} ${property})
        if(values)
          set_property(TARGET ${check} PROPERTY ${property} ${values})
        endif()
      endforeach()
      if(links)
        target_link_libraries(${check} PRIVATE ${links})
      endif()
      set_target_properties(${check} PROPERTIES CXX_COMPILER_LAUNCHER ${TARVIX_SYNTAX_ONLY}
                                                C_COMPILER_LAUNCHER ${TARVIX_SYNTAX_ONLY})
      if(kind STREQUAL "alone")
        set_target_properties(${check} PROPERTIES UNITY_BUILD OFF)
      else()
        set_target_properties(${check} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
      endif()
      if(pch_from)
        # The tests' header of the test framework and standard headers.
        target_precompile_headers(${check} REUSE_FROM ${pch_from})
      elseif(kind STREQUAL "alone")
        target_precompile_headers(${check} PRIVATE ${TARVIX_ALONE_STANDARD_HEADERS})
      endif()
      add_dependencies(tarvix_sources_alone ${check})
    endforeach()
  endforeach()
endfunction()

# The checks for every library and program of the calling folder (not its
# sub-folders) that "all" builds, but those named.
function(tarvix_sources_alone_here)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(chosen)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(left_out ${target} EXCLUDE_FROM_ALL)
    if(left_out)
      continue()
    endif()
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" AND NOT target MATCHES "_(alone|together)$"
       AND NOT target IN_LIST ARGN)
      list(APPEND chosen ${target})
    endif()
  endforeach()
  tarvix_sources_alone(${chosen})
endfunction()
