# Run by ctest: the checks of cmake/TarvixSourcesAlone.cmake fail a source
# that compiles only after its batch neighbours, and two sources whose
# file-local names clash in one batch, while the unity build of the same
# sources passes; sources that stand on their own pass them.
#   -DSOURCE=<source tree> -DWORK=<dir> -DGENERATOR=<generator> -DCXX=<C++ compiler>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)

# leans: b.cpp uses the point of a.h, which only its neighbour a.cpp includes.
file(WRITE ${WORK}/src/a.h "#pragma once\nstruct Point { int x; };\n")
file(WRITE ${WORK}/src/a.cpp "#include \"a.h\"\nint A() { Point p{1}; return p.x; }\n")
file(WRITE ${WORK}/src/b.cpp "int B() { Point p{2}; return p.x; }\n")
# clashes: c.cpp and d.cpp each have a kSize of their own, in batches of two
# kept apart by x.cpp.
file(WRITE ${WORK}/src/c.cpp "namespace { constexpr int kSize = 3; }\nint C() { return kSize; }\n")
file(WRITE ${WORK}/src/x.cpp "int X() { return 0; }\n")
file(WRITE ${WORK}/src/d.cpp "namespace { constexpr int kSize = 4; }\nint D() { return kSize; }\n")
# sound: each includes what it uses, and no name is spelt twice.
file(WRITE ${WORK}/src/e.cpp "#include \"a.h\"\nint E() { Point p{5}; return p.x; }\n")
file(WRITE ${WORK}/src/f.cpp "#include \"a.h\"\nint F() { Point p{6}; return p.x; }\n")
file(WRITE ${WORK}/src/g.cpp "int G() { return 7; }\n")
file(WRITE ${WORK}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(alone CXX)
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 2)
set(TARVIX_ALONE_STANDARD_HEADERS <cstddef>)
include(${SOURCE}/cmake/TarvixSourcesAlone.cmake)
add_library(leans STATIC src/a.cpp src/b.cpp)
add_library(clashes STATIC src/c.cpp src/x.cpp src/d.cpp)
add_library(sound STATIC src/e.cpp src/f.cpp src/g.cpp)
tarvix_sources_alone_here()
")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK} -B ${WORK}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the sample failed:\n${log}")
endif()

set(failures "")
# Builds <target> in the sample; <expected> is "passes" or "fails", and a
# failure must name <mention> in the compiler's words.
function(expect target expected mention)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "passes" AND NOT result EQUAL 0)
    string(APPEND failures "  ${target} failed:\n${out}${err}\n")
  elseif(expected STREQUAL "fails")
    if(result EQUAL 0)
      string(APPEND failures "  ${target} passed\n")
    elseif(NOT "${out}${err}" MATCHES "${mention}")
      string(APPEND failures "  ${target} failed without naming ${mention}:\n${out}${err}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect(all passes "")
expect(leans_alone fails "b\\.cpp:[0-9:]* error: [^\n]*Point[^\n]* was not declared")
expect(clashes_together fails "redefinition of [^\n]*kSize")
expect(sound_alone passes "")
expect(sound_together passes "")
# Nothing asks for what the build itself already checks.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target help OUTPUT_VARIABLE targets)
if(targets MATCHES "leans_together")
  string(APPEND failures "  a check the build makes itself is asked for again:\n${targets}\n")
endif()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "The checks of each source on its own went wrong:\n${failures}")
endif()
message(STATUS "every source on its own and every target together, as checked")
