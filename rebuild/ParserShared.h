#pragma once
// The parts of planning that both parsers share: reading the header and the
// directories that both levels carry over, measuring a block, scanning a ZEM's
// raw-image directory, and the final check that a plan stays inside the
// source.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "resources/Reasons.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"
#include "rebuild/RepairSource.h"
#include "rebuild/SourceLayout.h"

namespace mendora {

class SourceFile;

// Where a parser notes why it refuses a file: a few plain words naming the
// block and the check ("IFD1 lies past the end of the file"), static text:
// a reason of resources/Reasons.h, named by its id.
// Calling it records the reason's English and gives false, for
// `return refusal(ReasonId::k...)`.
class Refusal {
 public:
  explicit Refusal(std::string_view* reason) noexcept : reason_(reason) {}
  bool operator()(ReasonId reason) const noexcept {
    if (reason_ != nullptr) *reason_ = ReasonEnglish(reason);
    return false;
  }

 private:
  std::string_view* reason_;
};

inline constexpr std::string_view kCannotOpenReason =
    ReasonEnglish(ReasonId::kCannotOpenForReading);

// Where a block runs and how much data follows its table.
struct BlockExtent {
  std::uint32_t blockSize = 0;  // from the block's start to the end of its data
  std::uint32_t dataSize = 0;   // bytes after the table
};

// Measures a block whose table starts `headerSize` bytes after `offset`: it
// runs up to the directory's DataEnd. A DataEnd of 0 or one that lies before
// the end of the table itself names no data after the table, so the block is
// then the header and the table alone, with no data.
[[nodiscard]] BlockExtent MeasureBlock(const IfdBlock& directory, std::uint32_t offset,
                                       std::uint32_t headerSize);

// What both parsers read in the same way. On success `layout` holds header,
// ifd0Offset, ifd1Offset, subIfdOffset, exifOffset, printImOffset and
// printImCount, the empty-GPS-entry fields, the Exif and MakerNote extents and
// interopOffset, privateDataOffset and privateRawIfdOffset;
// `ifd0` holds IFD0 as read.
[[nodiscard]] bool ParseSharedBlocks(SourceFile& source, SourceLayout& layout, IfdBlock& ifd0,
                                     Refusal& refusal);

// True for a path longer than 5 characters whose last 4 are ".zem" in any
// case: only such files get the ZEM patch.
[[nodiscard]] bool IsZemPath(const std::filesystem::path& path);

// Finds the CFAPattern and SamplesPerPixel entries of the raw-image directory
// at privateRawIfdOffset (the last of each wins) and records their positions.
[[nodiscard]] bool ScanPrivateRawIfd(SourceFile& source, SourceLayout& layout, Refusal& refusal);

// The path-taking form of a parser, for tests and fuzz targets: opens `path`
// and runs `parse` on it; null with kCannotOpenReason when it cannot be
// opened.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseSourceAt(
    const std::filesystem::path& path, std::string_view* reason,
    std::unique_ptr<SourceLayout> (*parse)(RepairSource source, std::string_view* reason));

}  // namespace mendora
