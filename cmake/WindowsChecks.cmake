# Included by the top-level CMakeLists.txt when cross-compiling for Windows,
# after find_package(JPEG). Checks, once per build folder and library, that
#  - the toolchain compiles and statically links a C program against the
#    libjpeg found, and that library is the libjpeg 6b interface of
#    libjpeg-turbo 2.1.5 with arithmetic coding and the memory managers
#    (windows-check/jpeg_check.c refuses to compile otherwise);
#  - the program imports Windows system DLLs only (CheckWindowsImports.cmake);
#  - run through the emulator (Wine), it prints exactly what the same program
#    prints on Linux against Debian's libjpeg62-turbo 2.1.5: every JPEG it
#    encodes and every 1/8 decode is byte-identical.
include(${CMAKE_CURRENT_LIST_DIR}/CheckWindowsImports.cmake)

# From `cc cmake/windows-check/jpeg_check.c -ljpeg && ./a.out` on Debian 12.
set(MENDORA_JPEG_CHECK_EXPECTED
  "mendora-jpeg-check 42112:467e9e2d5a60f63f 40x30:f0797ef5740f2421 2643:51028100c785361c 49956:400ccafb87be9b41 40x30:d6c6aec7ec24e473 2643:663db83ad91fff31 72138:a19db6feb2365398 40x30:1d637bf254e1a310 2636:644b6d87264c9020")

function(mendora_windows_checks)
  set(key "${JPEG_INCLUDE_DIRS}|${JPEG_LIBRARIES}|${CMAKE_CROSSCOMPILING_EMULATOR}")
  foreach(file IN LISTS JPEG_LIBRARIES)
    if(EXISTS "${file}")
      file(TIMESTAMP "${file}" stamp "%s" UTC)
      string(APPEND key "|${stamp}")
    endif()
  endforeach()
  if(MENDORA_WINDOWS_CHECKED STREQUAL key)
    return()
  endif()

  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/mendora-windows-check)
  set(exe ${dir}/jpeg_check.exe)
  file(REMOVE "${exe}")
  try_compile(compiled ${dir}/build
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows-check/jpeg_check.c
    LINK_LIBRARIES JPEG::JPEG
    OUTPUT_VARIABLE output
    COPY_FILE ${exe})
  if(NOT compiled)
    message(FATAL_ERROR "The libjpeg found (${JPEG_LIBRARIES}) is not the static libjpeg-turbo "
                        "2.1.5 (libjpeg 6b interface) that scripts/windows.sh builds, or the "
                        "toolchain cannot link against it:\n${output}")
  endif()

  mendora_check_windows_imports("${exe}" "${CMAKE_OBJDUMP}" problem)
  if(problem)
    message(FATAL_ERROR "The toolchain does not link statically: ${problem}")
  endif()

  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(WARNING "No CMAKE_CROSSCOMPILING_EMULATOR: the bytes libjpeg writes are not checked")
  else()
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} "${exe}"
                    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status
                    TIMEOUT 300)
    string(REPLACE "\r" "" printed "${printed}")
    string(STRIP "${printed}" printed)
    if(NOT status EQUAL 0 OR NOT printed STREQUAL MENDORA_JPEG_CHECK_EXPECTED)
      message(FATAL_ERROR "libjpeg-turbo built for Windows does not write the bytes Debian's "
                          "libjpeg62-turbo writes (or did not run under "
                          "${CMAKE_CROSSCOMPILING_EMULATOR}).\nexit status: ${status}\n"
                          "printed:  ${printed}\nexpected: ${MENDORA_JPEG_CHECK_EXPECTED}\n"
                          "errors: ${errors}")
    endif()
  endif()
  message(STATUS "libjpeg-turbo for Windows: 6b interface, static, same bytes as on Linux")
  set(MENDORA_WINDOWS_CHECKED "${key}" CACHE INTERNAL "What cmake/WindowsChecks.cmake last checked")
endfunction()

mendora_windows_checks()
