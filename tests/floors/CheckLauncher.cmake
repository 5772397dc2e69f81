# Run by ctest: the compiler launcher a caller chooses is the one the build
# uses. scripts/fuzz asks for none (its instrumented objects are built only
# there), so the project's own default, ccache, must not take over; another
# launcher given is kept, and none given gets ccache.
#   -DSOURCE=<source tree> -DWORK=<dir> -DGENERATOR=<generator> -DCCACHE=<ccache or empty>
#   -DCC=<C compiler> -DCXX=<C++ compiler> (as this build has them)
cmake_minimum_required(VERSION 3.25)
if(NOT CCACHE)
  message(STATUS "ccache is not installed: the default launcher cannot be told apart")
  return()
endif()
set(failures "")

# Configures the project in WORK/<name> with the extra arguments and returns
# what stands before the compiler in its compile rules: the launchers used
# (empty when every rule starts with the compiler itself).
function(launchers_of name out)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} -G ${GENERATOR} -DCMAKE_C_COMPILER=${CC}
                          -DCMAKE_CXX_COMPILER=${CXX} -DTARVIX_TESTS=OFF
                          -DTARVIX_BENCH=OFF ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE log)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${name} failed:\n${log}")
  endif()
  file(STRINGS ${dir}/CMakeFiles/rules.ninja lines REGEX "^  command = .* -c \\$in")
  # The syntax checks of cmake/TarvixSourcesAlone.cmake have a launcher of their own.
  list(FILTER lines EXCLUDE REGEX "SyntaxOnly\\.sh")
  set(launchers "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^  command = ([^ ]+) .*" "\\1" first "${line}")
    if(NOT first STREQUAL "${CXX}" AND NOT first STREQUAL "${CC}")
      list(APPEND launchers ${first})
    endif()
  endforeach()
  if(NOT lines)
    message(FATAL_ERROR "configuring ${name} wrote no compile rule")
  endif()
  list(REMOVE_DUPLICATES launchers)
  set(${out} "${launchers}" PARENT_SCOPE)
endfunction()

launchers_of(none found -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if(NOT found STREQUAL "")
  string(APPEND failures "  no launcher asked for, the build uses: ${found}\n")
endif()
find_program(ENV_PROGRAM env REQUIRED)
launchers_of(other found -DCMAKE_C_COMPILER_LAUNCHER=${ENV_PROGRAM} -DCMAKE_CXX_COMPILER_LAUNCHER=${ENV_PROGRAM})
if(NOT found STREQUAL "${ENV_PROGRAM}")
  string(APPEND failures "  ${ENV_PROGRAM} asked for, the build uses: ${found}\n")
endif()
launchers_of(default found)
if(NOT found STREQUAL "${CCACHE}")
  string(APPEND failures "  nothing asked for, the build uses: ${found} (expected ${CCACHE})\n")
endif()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "The compiler launcher is not the one chosen:\n${failures}")
endif()
message(STATUS "launchers as chosen")
