#pragma once
// Why a call into the system failed, as a kind the rest of the program can
// act on and word, instead of a bare errno or Windows error code. io/posix
// maps errno values, io/windows the system's error codes (ERROR_ACCESS_DENIED,
// ERROR_TOO_MANY_OPEN_FILES, ERROR_FILENAME_EXCED_RANGE...), and both map the
// error codes std::filesystem reports.
//
// Running out of file handles is not a failure of the file in hand: it is
// the machine's, and every later file would meet it too. Where io/ opens a
// file for the batch (SourceFile, OutputFile), it throws OutOfFileHandles for
// it, as it throws std::bad_alloc when memory runs out, and the batch ends as
// for any platform failure.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mendora {

enum class SystemFailure : int {
  kNone,               // nothing failed
  kNotFound,           // nothing stands under the path (ENOENT, ENOTDIR)
  kNotAFile,           // it opened, but is a folder, FIFO, device or socket
  kPermissionDenied,   // EACCES, EPERM; ERROR_ACCESS_DENIED, a sharing violation
  kTooManyOpenFiles,   // EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES
  kPathTooLong,        // ENAMETOOLONG; ERROR_FILENAME_EXCED_RANGE
  kLinkLoop,           // ELOOP; ERROR_CANT_RESOLVE_FILENAME
  kInputOutput,        // EIO; ERROR_CRC, ERROR_READ_FAULT, a device that went away
  kOther,              // anything else: the system's own words say what
};

struct SystemError {
  SystemFailure kind = SystemFailure::kNone;
  // The system's own code (an errno value in the generic category; on
  // Windows a system error code in the system category), for the words of
  // kOther.
  std::error_code code;

  [[nodiscard]] explicit operator bool() const noexcept { return kind != SystemFailure::kNone; }
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// The error of the last failed call: errno on POSIX systems, GetLastError()
// on Windows.
[[nodiscard]] SystemError LastSystemError() noexcept;

// An error std::filesystem reported (generic or system category).
[[nodiscard]] SystemError SystemErrorOf(const std::error_code& error) noexcept;

// The kind of the errno value `value`, on every platform (the C runtime's
// functions report errno on Windows too).
[[nodiscard]] SystemFailure SystemFailureOfErrno(int value) noexcept;

#if defined(_WIN32)
// The kind of the Windows error code `error` (GetLastError()).
[[nodiscard]] SystemFailure SystemFailureOfWindowsError(unsigned long error) noexcept;
#endif

// The system's own words for `error` (strerror; FormatMessage on Windows),
// with a lower-case first letter and no final full stop or line end, for a
// reason that has no words of the program's own. Empty when the system has
// none.
[[nodiscard]] std::string SystemErrorDescription(const SystemError& error);

// The process or the system has no file handle left for `path`: thrown by
// the calls that open files for the batch (SourceFile::Open, OutputFile's
// creation), never a failure of that file.
class OutOfFileHandles : public std::runtime_error {
 public:
  explicit OutOfFileHandles(std::filesystem::path path)
      : std::runtime_error("too many open files"), path_(std::move(path)) {}
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

// Throws OutOfFileHandles for `path` when `error` is kTooManyOpenFiles.
void ThrowIfOutOfFileHandles(const SystemError& error, const std::filesystem::path& path);

}  // namespace mendora
