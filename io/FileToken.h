#pragma once
// How io/ and its write hooks name an open file or folder on every platform
// (the characters of a name are NativeChar, io/PathRules.h). Code outside io/
// only passes these along; io/posix and io/windows turn them back into the
// system's own types.

#include <cstdint>

namespace mendora {

#if defined(_WIN32)
// The bits of a HANDLE. INVALID_HANDLE_VALUE is -1, like kNoFile.
using FileToken = std::intptr_t;
#else
// The file descriptor.
using FileToken = int;
#endif

inline constexpr FileToken kNoFile = -1;

}  // namespace mendora
