#pragma once
// Outcome of a rebuild: success, otherwise the first thing that failed, and
// why in a few plain words.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace mendora {

// Every code a rebuild returns. The numbers are what the run log shows
// ("Recovery error. (10000003)"), so they never change.
enum class ResultCode : std::uint32_t {
  kSuccess = 0,
  kNoLayout = 1,         // the parser found the file unusable
  kUnsoundRepair = 2,    // the finished copy failed its check
  kOpenFailed = 3,       // output cannot be created, or no name was left for it
  kThumbnailFailed = 5,  // the thumbnail step
  kHeaderWrite = 0x10000001,
  kIfd0 = 0x10000002,
  kExif = 0x10000003,
  kMakerNote = 0x10000004,
  kInterop = 0x10000005,
  kIfd1 = 0x10000006,
  kTail = 0x10000007,
  kClose = 0x10000008,
  kGps = 0x10000009,
};

// The number a code stands for, as logged.
[[nodiscard]] constexpr std::uint32_t CodeNumber(ResultCode code) noexcept {
  return static_cast<std::uint32_t>(code);
}

// A rebuild's outcome. The reason names the block and the check that
// refused ("IFD1 lies past the end of the file"), in English; it is the static
// text of a reason of resources/Reasons.h, or text
// the thread keeps until its next rebuild (the thumbnail step's, with
// libjpeg's words), empty on success.
struct RebuildResult {
  ResultCode code = ResultCode::kSuccess;
  std::string_view reason;
  // The repaired copy itself failed: it could not be created, written,
  // synced or named (a full or read-only disk, an I/O error, no rights).
  // Such a failure is the destination's, and every later file would meet it
  // too; any other failure is the source's own (what it holds cannot be
  // repaired) and concerns that file alone. A lack of memory is neither: a
  // rebuild never returns for it (std::bad_alloc ends the batch).
  bool destinationFailed = false;
  // On success, the name the copy took: the one chosen for it, or the one
  // that replaced it when it was taken meanwhile (rebuild/OutputName.h).
  std::filesystem::path output = {};
};

// The two repairs; selects the driver and the "(L1)"/"(L2)" log text.
enum class RecoveryLevel : int { Level1 = 1, Level2 = 2 };

}  // namespace mendora
