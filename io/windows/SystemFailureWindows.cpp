/*
 * Sorts Windows error codes into the program's own kinds of failure. LastSystemError takes the
 * calling thread's last error, classifies it and keeps the raw code beside the kind, so a code
 * that falls under kOther can still be told apart. It has to run before another system call
 * replaces that error.
 */
#include "io/SystemFailure.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {

SystemFailure SystemFailureOfWindowsError(unsigned long error) noexcept {
  switch (error) {
    case ERROR_SUCCESS:
      return SystemFailure::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return SystemFailure::kNotFound;
    // A file that another program holds open without sharing counts as denied too. ReadHooks::Open
    // relies on ERROR_ACCESS_DENIED landing here to recognise a folder.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
      return SystemFailure::kPermissionDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_MORE_SEARCH_HANDLES:
      return SystemFailure::kTooManyOpenFiles;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return SystemFailure::kPathTooLong;
    case ERROR_CANT_RESOLVE_FILENAME:
      return SystemFailure::kLinkLoop;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
      return SystemFailure::kInputOutput;
    default:
      return SystemFailure::kOther;
  }
}

SystemError LastSystemError() noexcept {
  const DWORD error = ::GetLastError();
  return {SystemFailureOfWindowsError(error),
          std::error_code(static_cast<int>(error), std::system_category())};
}

}  // namespace mendora
