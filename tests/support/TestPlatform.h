#pragma once
// What the tests do differently on Linux and Windows.

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <stdlib.h>
#include <time.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#endif

namespace mendora::test {

// Makes a FIFO at `path`; false where the platform has none in its file
// system (Windows: named pipes live apart, under \\.\pipe\).
[[nodiscard]] inline bool MakeFifo(const std::filesystem::path& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// True when taking every permission away from a file or folder makes it
// unreadable to the tests: not for root on Linux, and not on Windows, where
// std::filesystem::permissions only sets the read-only attribute.
[[nodiscard]] inline bool PermissionsLockFiles() {
#if defined(_WIN32)
  return false;
#else
  return ::geteuid() != 0;
#endif
}

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// True where the repaired-files counter is a settings file (Linux); on
// Windows it is in the registry, and a batch test's counter place names no
// key, so that the user's own counter is never touched.
inline constexpr bool kCounterIsAFile = !kWindows;
// True where names differing only in letter case name the same file.
inline constexpr bool kNamesIgnoreCase = kWindows;
// True where the tests may make symbolic links.
inline constexpr bool kHasSymbolicLinks = !kWindows;

// Sets (or, with null, removes) an environment variable.
inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  (void)::_putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Takes a new TZ into account.
inline void ResetTimeZone() {
#if defined(_WIN32)
  ::_tzset();
#else
  ::tzset();
#endif
}

}  // namespace mendora::test
