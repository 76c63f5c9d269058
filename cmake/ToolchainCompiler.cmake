# Prints the C++ compiler that a toolchain file names, for scripts/build.sh:
#   cmake -DTOOLCHAIN_FILE=cmake/toolchain-i686.cmake -P cmake/ToolchainCompiler.cmake
include(${TOOLCHAIN_FILE})
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_CXX_COMPILER}")
