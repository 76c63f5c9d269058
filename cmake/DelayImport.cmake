# Delay-loaded system libraries for one program: kt204_delay_imports(TARGET
# lib:DLL ...) makes, from each system import library, a delay-import library
# of the same name in a folder that the target alone searches first, so
# every -lLIB of that target links the delayed form; the library is then
# loaded at the first call into it, not when the program starts.
get_filename_component(_kt204_tool_prefix "${CMAKE_CXX_COMPILER}" NAME)
string(REGEX REPLACE "-g\\+\\+.*$" "" _kt204_tool_prefix "${_kt204_tool_prefix}")
find_program(KT204_DLLTOOL NAMES ${_kt204_tool_prefix}-dlltool REQUIRED)

function(kt204_delay_imports target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayed)
  set(outputs)
  foreach(entry ${ARGN})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 lib)
    list(GET parts 1 dll)
    find_library(KT204_IMPORT_${lib} NAMES lib${lib}.a ${lib} REQUIRED NO_CMAKE_ENVIRONMENT_PATH)
    set(out ${folder}/lib${lib}.a)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/delaylib.sh ${CMAKE_NM} ${KT204_DLLTOOL} ${KT204_IMPORT_${lib}} ${dll} ${out}
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delaylib.sh
      COMMENT "Delay-import library for ${dll}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target}_delayed DEPENDS ${outputs})
  add_dependencies(${target} ${target}_delayed)
  target_link_directories(${target} BEFORE PRIVATE ${folder})
endfunction()
