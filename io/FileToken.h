#pragma once
// How io/ and its write hooks name an open file or folder, and the characters
// of a name inside a folder, on every platform. Code outside io/ only passes
// these along; io/posix and io/windows turn them back into the system's own
// types.

#include <cstdint>
#include <filesystem>

namespace mendora {

#if defined(_WIN32)
// The bits of a HANDLE. INVALID_HANDLE_VALUE is -1, like kNoFile.
using FileToken = std::intptr_t;
#else
// The file descriptor.
using FileToken = int;
#endif

inline constexpr FileToken kNoFile = -1;

// One character of a file name as the system spells it: char (UTF-8 bytes)
// on POSIX systems, wchar_t (UTF-16) on Windows.
using NameChar = std::filesystem::path::value_type;

}  // namespace mendora
