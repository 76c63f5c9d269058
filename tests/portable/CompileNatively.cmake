# Compiles each file of SOURCES (paths below ROOT, ","-separated) with the
# machine's own C++ compiler CXX: the files that say they have no Windows
# header must build anywhere, where the fuzz targets and sanitizers run.
# Usage: cmake -DCXX=... -DROOT=... -DSOURCES=... -P CompileNatively.cmake
if(NOT CXX)
  message(FATAL_ERROR "no native C++ compiler was found (clang++, g++ or c++)")
endif()
string(REPLACE "," ";" SOURCES "${SOURCES}")
set(failed "")
foreach(source ${SOURCES})
  # A header is compiled as included by an empty file.
  if(source MATCHES "\\.h$")
    set(input -include ${ROOT}/${source} /dev/null)
  else()
    set(input ${ROOT}/${source})
  endif()
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I${ROOT} -x c++ ${input}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(STATUS "builds natively: ${source}")
  else()
    message("${output}")
    list(APPEND failed ${source})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "these portable files do not build natively: ${failed}")
endif()
