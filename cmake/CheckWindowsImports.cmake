# Checks that a Windows program needs nothing but Windows' own DLLs, so that
# it runs from an unzipped folder: no libgcc_s_seh-1.dll, libstdc++-6.dll,
# libwinpthread-1.dll or libjpeg DLL beside it.
#
# As a script:   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DFILE=prog.exe -P CheckWindowsImports.cmake
# Included:      mendora_check_windows_imports(FILE OBJDUMP RESULT_VARIABLE)
#                sets RESULT_VARIABLE to "" when sound, else to what is wrong.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Lower case. msvcrt.dll is the C runtime of Debian's MinGW-w64 (part of
# every Windows since 2000); the api-ms-win-* sets are Windows' own too.
set(MENDORA_WINDOWS_SYSTEM_DLLS
  kernel32.dll user32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll
  ws2_32.dll bcrypt.dll ntdll.dll msvcrt.dll ucrtbase.dll
  gdi32.dll comctl32.dll comdlg32.dll version.dll uxtheme.dll)

function(mendora_check_windows_imports file objdump result_var)
  execute_process(COMMAND "${objdump}" -p "${file}"
                  OUTPUT_VARIABLE dump ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(${result_var} "${objdump} -p ${file} failed: ${error}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  if(NOT lines)
    set(${result_var} "${file}: no imported DLLs found (not a Windows program?)" PARENT_SCOPE)
    return()
  endif()
  set(foreign "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST MENDORA_WINDOWS_SYSTEM_DLLS AND NOT lower MATCHES "^api-ms-win-")
      list(APPEND foreign "${dll}")
    endif()
  endforeach()
  if(foreign)
    list(JOIN foreign ", " foreign)
    set(${result_var} "${file} needs DLLs that are not Windows' own: ${foreign}" PARENT_SCOPE)
  else()
    set(${result_var} "" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT FILE OR NOT OBJDUMP)
    message(FATAL_ERROR "usage: cmake -DOBJDUMP=OBJDUMP -DFILE=PROGRAM.exe -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  mendora_check_windows_imports("${FILE}" "${OBJDUMP}" problem)
  if(problem)
    message(FATAL_ERROR "${problem}")
  endif()
  message(STATUS "${FILE}: imports Windows system DLLs only")
endif()
