#pragma once
// Outcome of a rebuild: 0 for success, otherwise the first thing that failed.

#include <cstdint>

namespace mendora {

using ResultCode = std::uint32_t;

namespace result {
inline constexpr ResultCode kSuccess = 0;
inline constexpr ResultCode kNoLayout = 1;         // the parser found the file unusable
inline constexpr ResultCode kUnsoundRepair = 2;    // the finished copy failed its check
inline constexpr ResultCode kOpenFailed = 3;       // output exists or cannot be created
inline constexpr ResultCode kThumbnailFailed = 5;  // WriteThumbnail
inline constexpr ResultCode kHeaderWrite = 0x10000001;
inline constexpr ResultCode kIfd0 = 0x10000002;
inline constexpr ResultCode kExif = 0x10000003;
inline constexpr ResultCode kMakerNote = 0x10000004;
inline constexpr ResultCode kInterop = 0x10000005;
inline constexpr ResultCode kIfd1 = 0x10000006;
inline constexpr ResultCode kTail = 0x10000007;
inline constexpr ResultCode kClose = 0x10000008;
inline constexpr ResultCode kGps = 0x10000009;
}  // namespace result

// The two repairs; selects the driver and the "(L1)"/"(L2)" log text.
enum class RecoveryLevel : int { Level1 = 1, Level2 = 2 };

}  // namespace mendora
