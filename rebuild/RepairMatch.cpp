#include "rebuild/RepairMatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "rebuild/Level1Parser.h"
#include "rebuild/Level2Parser.h"
#include "rebuild/RepairCheck.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// The two files are compared in pieces of this size.
constexpr std::size_t kPieceSize = 64 * 1024;

// Bytes the tail step writes over the source's (RebuildWriter::
// CopyTailAndPatch): `length` bytes of `bytes` at `position`.
struct Patch {
  std::uint64_t position = 0;
  std::array<std::uint8_t, 4> bytes{};
  std::size_t length = 0;
};

[[nodiscard]] std::vector<Patch> PatchesOf(const SourceLayout& plan) {
  std::vector<Patch> patches;
  const auto add32 = [&](std::uint64_t position, std::uint32_t value) {
    Patch patch{position, {}, 4};
    StoreU32(patch.bytes.data(), value);
    patches.push_back(patch);
  };
  if (plan.hasCfaPatternEntry) {
    Patch patch{plan.cfaPatternEntryPos, {}, 2};
    StoreU16(patch.bytes.data(), tag::kZemPatternReplacement);
    patches.push_back(patch);
    // The value field lies 8 bytes into the entry.
    if (plan.samplesPerPixelEntryPos != 0) {
      add32(std::uint64_t{plan.samplesPerPixelEntryPos} + 8, tag::kZemSamplesPerPixel);
    }
  }
  if (plan.gpsEntryEmpty) {
    add32(plan.gpsCountFieldPos, 1);
    add32(plan.gpsValueFieldPos, 0);
  }
  return patches;
}

// True when the candidate's bytes in [start, end) are the source's with
// `patches` written over them, in the order the tail step writes them.
[[nodiscard]] bool SameBytes(SourceFile& candidate, SourceFile& source, std::uint64_t start,
                             std::uint64_t end, std::span<const Patch> patches) {
  std::vector<std::uint8_t> theirs(kPieceSize);
  std::vector<std::uint8_t> expected(kPieceSize);
  for (std::uint64_t at = start; at < end;) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, end - at));
    candidate.Seek(at);
    source.Seek(at);
    if (!candidate.ReadExact(theirs.data(), length) || !source.ReadExact(expected.data(), length)) {
      return false;
    }
    for (const Patch& patch : patches) {
      for (std::size_t i = 0; i < patch.length; ++i) {
        const std::uint64_t position = patch.position + i;
        if (position >= at && position - at < length) {
          expected[static_cast<std::size_t>(position - at)] = patch.bytes[i];
        }
      }
    }
    if (std::memcmp(theirs.data(), expected.data(), length) != 0) return false;
    at += length;
  }
  return true;
}

[[nodiscard]] bool Matches(SourceFile& candidate, RepairSource source, RecoveryLevel level) {
  const std::uint64_t size = source.file.Size();
  if (candidate.Size() != size) return false;
  const std::unique_ptr<SourceLayout> plan = level == RecoveryLevel::Level1
                                                 ? ParseLevel1Source(source)
                                                 : ParseLevel2Source(source);
  if (!plan) return false;
  const std::vector<Patch> patches = PatchesOf(*plan);

  // IFD0's data, from the end of its table to the cut the repair makes.
  IfdBlock ifd0;
  if (!ifd0.ReadAt(source.file, kIfd0Offset)) return false;
  const std::uint64_t dataStart = kIfd0Offset + ifd0.TableSize();
  if (plan->subIfdOffset < dataStart || plan->subIfdOffset > size ||
      !SameBytes(candidate, source.file, dataStart, plan->subIfdOffset, patches)) {
    return false;
  }
  // The read-back costs a few directories and a thumbnail decode: before the
  // long compare of the rest.
  if (!FindRepairFault(candidate).empty()) return false;
  // Everything after the thumbnail area. A repair whose thumbnail area ends
  // at the end of the file leaves nothing that tells one shot from another:
  // no such copy is taken for a repair of this file.
  const std::uint64_t tailStart =
      std::uint64_t{plan->thumbnailOffset} + std::uint64_t{plan->thumbnailLength};
  return tailStart < size && SameBytes(candidate, source.file, tailStart, size, patches);
}

}  // namespace

bool IsRepairOf(SourceFile& candidate, RepairSource source, RecoveryLevel level) {
  return Matches(candidate, source, level);
}

}  // namespace mendora
