# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, posix-thread
# variant (g++-mingw-w64-x86-64-posix: std::thread and std::mutex work).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# scripts/windows.sh does this and first builds libjpeg-turbo for this target
# into MENDORA_WINDOWS_PREFIX (build-windows/deps/mingw64 unless set in the
# environment or on the command line).
#
# Programs are linked fully static (libgcc, libstdc++, winpthread), so that
# an .exe needs nothing but Windows' own DLLs. Programs built here run under
# Wine through cmake/wine-emulator.sh: CTest, gtest_discover_tests and
# try_run use it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MENDORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MENDORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MENDORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MENDORA_MINGW_TRIPLE}-windres)

# Where the libraries built for this target are installed (include/, lib/).
# Read from the environment too, so that try_compile projects see the same.
if(NOT MENDORA_WINDOWS_PREFIX)
  if(DEFINED ENV{MENDORA_WINDOWS_PREFIX} AND NOT "$ENV{MENDORA_WINDOWS_PREFIX}" STREQUAL "")
    set(MENDORA_WINDOWS_PREFIX "$ENV{MENDORA_WINDOWS_PREFIX}")
  else()
    get_filename_component(MENDORA_WINDOWS_PREFIX
      "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps/mingw64" ABSOLUTE)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MENDORA_WINDOWS_PREFIX)

# The compiler's own sysroot first, then the built libraries. Programs
# (cmake, nasm, wine) come from the build machine, libraries and headers
# only from the target's roots.
set(CMAKE_FIND_ROOT_PATH /usr/${MENDORA_MINGW_TRIPLE} "${MENDORA_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: no libgcc_s_seh-1.dll, libstdc++-6.dll or libwinpthread-1.dll
# beside the program. -static makes the linker take every library in its
# static form, including winpthread, which the posix-thread libstdc++ uses.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Runs the target's programs on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh")
