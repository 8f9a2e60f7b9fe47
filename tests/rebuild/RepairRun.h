#pragma once
// Runs a repair on a source written into a fresh folder and collects what a
// test checks: the code, the output's bytes (if any is left), whether the
// source is byte-for-byte unchanged, and what else the folder holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rebuild/RebuildProgress.h"
#include "rebuild/ResultCode.h"
#include "tests/support/ResultCodePrinting.h"
#include "tests/rebuild/DirectoryBytes.h"

namespace mendora::test {

using RebuildDriverFunction = RebuildResult (*)(const std::filesystem::path& output,
                                                const std::filesystem::path& source,
                                                RebuildProgress* progress);

struct RepairRun {
  ResultCode code = ResultCode::kSuccess;
  std::string_view reason;  // why it failed, as the rebuild says
  bool destinationFailed = false;  // the rebuild blamed the output, not the source
  bool sourceUnchanged = false;
  std::optional<std::vector<std::uint8_t>> output;
  std::vector<std::string> folder;  // names left in the folder, sorted
};

inline constexpr const char* kOutputName = "shot_recovered.zef";

[[nodiscard]] RepairRun RunRepair(RebuildDriverFunction rebuild,
                                  const std::vector<std::uint8_t>& source,
                                  const std::string& sourceName = "shot.zef");
// Which side a failure is blamed on: the source (what it holds) or the
// output (the disk).
enum class FailedSide { kSource, kDestination };

// A failed repair of "shot.zef": `expected` as its code, blamed on `side`,
// the source byte for byte as it was, and nothing else left in the folder (no
// output, no temporary file).
void ExpectCleanFailure(const RepairRun& run, ResultCode expected,
                        FailedSide side = FailedSide::kSource);

// A 1280 x 960 preview JPEG with enough detail that the thumbnail's size
// depends on its quality.
[[nodiscard]] const std::vector<std::uint8_t>& TestPreview();
// The thumbnail the conversion makes of `preview` at `quality`.
[[nodiscard]] std::vector<std::uint8_t> ThumbnailBytes(const std::vector<std::uint8_t>& preview,
                                                       int quality);

// What a repaired file must be whatever its level: IFD0's SubIFDs value lies
// after its Exif pointer (the sound order), IFD1 begins like a thumbnail
// directory, and every out-of-line value of the named directories lies
// inside the file.
void ExpectSoundOrder(const std::vector<std::uint8_t>& output);
void ExpectValuesInside(const std::vector<std::uint8_t>& output,
                        const std::vector<std::uint32_t>& directories);
// The 160 x 120 JPEG at `offset` equals `expected`; returns where it ends.
std::uint32_t ExpectThumbnail(const std::vector<std::uint8_t>& output, std::uint32_t offset,
                              const std::vector<std::uint8_t>& expected);
// Every byte from `from` on equals the source, except the positions listed.
void ExpectTailMatches(const std::vector<std::uint8_t>& output,
                       const std::vector<std::uint8_t>& source, std::uint32_t from,
                       const std::vector<std::uint32_t>& changed);
// Zero bytes in [from, to).
void ExpectZeros(const std::vector<std::uint8_t>& output, std::uint32_t from, std::uint32_t to);
// Out-of-line values of the directory at `outOffset` in `output` name the
// same bytes that the directory at `srcOffset` of `source` names (the data
// moved with the pointers); inline values and the listed tags are skipped.
void ExpectSameValueBytes(const std::vector<std::uint8_t>& output, std::uint32_t outOffset,
                          const std::vector<std::uint8_t>& source, std::uint32_t srcOffset,
                          const std::vector<std::uint16_t>& skipTags = {});

}  // namespace mendora::test
