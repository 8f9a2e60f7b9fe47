#include "io/SystemFailure.h"

// The platform-independent part: the errno table, std::filesystem's codes,
// the system's words. LastSystemError and the table of Windows error codes
// are in io/posix/SystemFailurePosix.cpp and io/windows/SystemFailureWindows.cpp.

#include <cctype>
#include <cerrno>

namespace mendora {

SystemFailure SystemFailureOfErrno(int value) noexcept {
  switch (value) {
    case 0:
      return SystemFailure::kNone;
    case ENOENT:
    case ENOTDIR:
      return SystemFailure::kNotFound;
    case EACCES:
    case EPERM:
      return SystemFailure::kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return SystemFailure::kTooManyOpenFiles;
    case ENAMETOOLONG:
      return SystemFailure::kPathTooLong;
#ifdef ELOOP
    case ELOOP:
      return SystemFailure::kLinkLoop;
#endif
    case EIO:
      return SystemFailure::kInputOutput;
    default:
      return SystemFailure::kOther;
  }
}

SystemError SystemErrorOf(const std::error_code& error) noexcept {
  if (!error) return {};
  SystemFailure kind = SystemFailure::kOther;
  if (error.category() == std::generic_category()) {
    kind = SystemFailureOfErrno(error.value());
  } else if (error.category() == std::system_category()) {
#if defined(_WIN32)
    kind = SystemFailureOfWindowsError(static_cast<unsigned long>(error.value()));
#else
    kind = SystemFailureOfErrno(error.value());
#endif
  }
  return {kind, error};
}

std::string SystemErrorDescription(const SystemError& error) {
  if (!error.code) return {};
  std::string text = error.code.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  // "No such device" reads "no such device" after a colon; "I/O error" and
  // other words that begin with two capitals stay as they are.
  if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) != 0 &&
      std::islower(static_cast<unsigned char>(text[1])) != 0) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

void ThrowIfOutOfFileHandles(const SystemError& error, const std::filesystem::path& path) {
  if (error.kind == SystemFailure::kTooManyOpenFiles) throw OutOfFileHandles(path);
}

}  // namespace mendora
