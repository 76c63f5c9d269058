# Kernel-mode drivers built with mingw-w64: native subsystem, entry
# DriverEntry, no C runtime, linked against ntoskrnl. Only the driver
# targets get these options.
#   kt204_kernel_driver(<target> <output name without .sys> <sources...>)
if(COMMAND kt204_kernel_driver)
  return()
endif()

function(kt204_kernel_driver target output)
  set(ddk ${CMAKE_FIND_ROOT_PATH}/include/ddk)
  if(NOT EXISTS ${ddk}/ntddk.h)
    message(FATAL_ERROR "DDK headers not found in ${ddk}")
  endif()
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".sys" OUTPUT_NAME ${output}
    C_STANDARD 11)
  target_include_directories(${target} SYSTEM PRIVATE ${ddk})
  # wdm.h tests NTDDI_WINVISTA in one place where sdkddkver.h names it
  # NTDDI_VISTA; without it the XP-level headers do not compile.
  target_compile_definitions(${target} PRIVATE NTDDI_WINVISTA=0x06000000)
  target_compile_options(${target} PRIVATE -fno-stack-protector -fno-asynchronous-unwind-tables)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(entry _DriverEntry@8)
  else()
    set(entry DriverEntry)
  endif()
  target_link_options(${target} PRIVATE -nostdlib -Wl,--subsystem,native -Wl,--entry,${entry})
  target_link_libraries(${target} PRIVATE ntoskrnl hal gcc)
endfunction()
