#include "rebuild/RepairCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "resources/Reasons.h"
#include "tiff/DirectoryWalk.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"
#include "thumbnail/JpegCheck.h"
#include "thumbnail/ThumbnailJpeg.h"
#include "thumbnail/ThumbnailRaster.h"

namespace mendora {
namespace {

// The thumbnail the repair wrote is a 160 x 120 JPEG of some kilobytes; the
// area IFD1 names may be longer (the rest of it keeps the source's bytes).
// Only this much of the area is read to decode it, so a hostile area length
// cannot make the check read a whole raw file into memory.
constexpr std::uint32_t kThumbnailReadLimit = 1024 * 1024;

// How a directory the read-back needs fared in the walk.
enum class Met { kNotNamed, kPastEnd, kRefused, kRead };

// The read-back's view of the walk: for each directory it needs, whether it
// lies inside the file with every value the repair moves, and the first
// SubIFD (the raw-image directory), IFD0, the Exif IFD and IFD1 as read.
class RepairReader final : public DirectoryVisitor {
 public:
  RepairReader(SourceFile& file, const KeptValues& kept)
      : file_(file),
        kept_(kept),
        walk_(file, WalkPlan{.makerNoteDirectoryOffset = 0, .subIfdFromValueField = true}) {}

  void Walk() { walk_.Run(*this); }

  [[nodiscard]] bool Inside(std::uint64_t offset, std::uint64_t length) const noexcept {
    return RangeFits(offset, length, file_.Size());
  }

  // Every strip that the StripOffsets and StripByteCounts of `raw` name lies
  // inside the file (a directory without strips passes).
  [[nodiscard]] bool StripsInside() {
    const IfdEntry* offsets = raw.FindEntry(tag::kStripOffsets);
    const IfdEntry* counts = raw.FindEntry(tag::kStripByteCounts);
    if (offsets == nullptr && counts == nullptr) return true;
    if (offsets == nullptr || counts == nullptr || offsets->count != counts->count) return false;
    const auto strips =
        walk_.Pieces(WalkedDirectory::kSubIfd, raw, tag::kStripOffsets, tag::kStripByteCounts);
    return strips && std::all_of(strips->begin(), strips->end(), [this](const ByteRange& strip) {
             return Inside(strip.offset, strip.length);
           });
  }

  // IFD0's preview lies inside the file (a directory that names none passes).
  [[nodiscard]] bool PreviewInside() {
    const std::optional<ByteRange> preview = walk_.Jpeg(WalkedDirectory::kIfd0, ifd0);
    return !preview || Inside(preview->offset, preview->length);
  }

  [[nodiscard]] bool ThumbnailDecodes() {
    const std::optional<ByteRange> thumbnail = walk_.Jpeg(WalkedDirectory::kIfd1, ifd1);
    if (!thumbnail || !Inside(thumbnail->offset, thumbnail->length)) return false;
    std::vector<std::uint8_t> jpeg;
    file_.Seek(thumbnail->offset);
    if (!file_.ReadBytes(std::min<std::uint64_t>(thumbnail->length, kThumbnailReadLimit), jpeg)) {
      return false;
    }
    return JpegDecodesTo(jpeg.data(), jpeg.size(), kThumbnailWidth, kThumbnailHeight);
  }

  [[nodiscard]] Met State(WalkedDirectory which) const noexcept {
    return met_[static_cast<std::size_t>(which)];
  }

  IfdBlock ifd0;
  IfdBlock exif;
  IfdBlock raw;
  IfdBlock ifd1;

 private:
  void Read(WalkedDirectory which, std::uint64_t offset, const IfdBlock& directory,
            const std::vector<ByteRange>& values) override {
    // Only the first of several SubIFDs is the raw-image directory.
    if (which == WalkedDirectory::kSubIfd && State(which) != Met::kNotNamed) return;
    // The values the repair moves must lie inside the copy; the others it
    // never touches, and those it left as the source had them are the
    // source's.
    const bool inside = std::all_of(values.begin(), values.end(), [&](const ByteRange& value) {
      return !value.movedByRepair || Kept(which, offset, value.index) ||
             Inside(value.offset, value.length);
    });
    Set(which, inside ? Met::kRead : Met::kPastEnd);
    switch (which) {
      case WalkedDirectory::kIfd0: ifd0 = directory; break;
      case WalkedDirectory::kExif: exif = directory; break;
      case WalkedDirectory::kSubIfd: raw = directory; break;
      case WalkedDirectory::kIfd1: ifd1 = directory; break;
      default: break;
    }
  }

  void PastEnd(WalkedDirectory which, std::uint64_t) override {
    if (which == WalkedDirectory::kSubIfd && State(which) != Met::kNotNamed) return;
    Set(which, Met::kPastEnd);
  }

  void Refused(WalkedDirectory which, std::uint64_t) override {
    if (which == WalkedDirectory::kSubIfd && State(which) != Met::kNotNamed) return;
    Set(which, Met::kRefused);
  }

  void Set(WalkedDirectory which, Met met) noexcept { met_[static_cast<std::size_t>(which)] = met; }

  // The entry with index `entry` of `which`, read at `offset`, kept the
  // source's value.
  [[nodiscard]] bool Kept(WalkedDirectory which, std::uint64_t offset,
                          std::uint32_t entry) const noexcept {
    return which == WalkedDirectory::kMakerNote && offset == kept_.makerNoteDirectory &&
           std::binary_search(kept_.makerNoteEntries.begin(), kept_.makerNoteEntries.end(), entry);
  }

  SourceFile& file_;
  const KeptValues& kept_;
  DirectoryWalk walk_;
  std::array<Met, static_cast<std::size_t>(WalkedDirectory::kIfd1) + 1> met_{};
};

// The fault for a directory the copy must hold whole, or empty: `pastEnd`
// when it is not there or runs past the end, `overlaps` when its bytes are
// those of another directory.
[[nodiscard]] std::string_view DirectoryFault(Met met, std::string_view pastEnd,
                                              std::string_view overlaps) noexcept {
  switch (met) {
    case Met::kRead: return {};
    case Met::kRefused: return overlaps;
    case Met::kNotNamed:
    case Met::kPastEnd: return pastEnd;
  }
  return pastEnd;
}

}  // namespace

std::string_view FindRepairFault(SourceFile& repaired, const KeptValues& kept) {
  const std::unique_ptr<FileProbe> probe = FileProbe::Read(repaired, {});
  if (!probe || !probe->InSoundOrder()) return ReasonEnglish(ReasonId::kCopyNotInSoundOrder);

  RepairReader reader(repaired, kept);
  reader.Walk();
  const auto fault = [&](WalkedDirectory which, ReasonId pastEnd) {
    return DirectoryFault(reader.State(which), ReasonEnglish(pastEnd),
                          ReasonEnglish(ReasonId::kCopyDirectoriesOverlap));
  };
  if (const auto f = fault(WalkedDirectory::kIfd0, ReasonId::kCopyIfd0PastEnd); !f.empty()) {
    return f;
  }
  if (!reader.PreviewInside()) return ReasonEnglish(ReasonId::kCopyPreviewPastEnd);
  if (const auto f = fault(WalkedDirectory::kExif, ReasonId::kCopyExifPastEnd);
      !f.empty()) {
    return f;
  }
  if (reader.exif.FindEntry(tag::kMakerNote) != nullptr) {
    if (const auto f = fault(WalkedDirectory::kMakerNote, ReasonId::kCopyMakerNotePastEnd);
        !f.empty()) {
      return f;
    }
  }
  if (reader.exif.FindEntry(tag::kInteropIfd) != nullptr) {
    if (const auto f = fault(WalkedDirectory::kInterop,
                             ReasonId::kCopyInteropPastEnd);
        !f.empty()) {
      return f;
    }
  }
  if (const IfdEntry* gps = reader.ifd0.FindEntry(tag::kGpsIfd); gps != nullptr && gps->value != 0) {
    if (const auto f = fault(WalkedDirectory::kGps, ReasonId::kCopyGpsPastEnd);
        !f.empty()) {
      return f;
    }
  }
  if (const auto f = fault(WalkedDirectory::kSubIfd,
                           ReasonId::kCopyRawIfdPastEnd);
      !f.empty()) {
    return f;
  }
  if (!reader.StripsInside()) return ReasonEnglish(ReasonId::kCopyRawDataPastEnd);
  if (const auto f = fault(WalkedDirectory::kIfd1, ReasonId::kCopyIfd1PastEnd); !f.empty()) {
    return f;
  }
  if (!reader.ThumbnailDecodes()) {
    return ReasonEnglish(ReasonId::kCopyThumbnailUndecodable);
  }
  return {};
}

}  // namespace mendora
