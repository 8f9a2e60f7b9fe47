#include "probe/FileCheck.h"

#include <cstdint>
#include <new>
#include <optional>
#include <set>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "thumbnail/JpegCheck.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// Tags the walk follows or measures that the repair itself never reads.
constexpr std::uint16_t kTagTileOffsets = 324;
constexpr std::uint16_t kTagTileByteCounts = 325;

// A ZEF holds about ten directories; 64 leaves room for files with more
// SubIFDs and still bounds the walk of a hostile file.
constexpr std::size_t kMaxDirectories = 64;
// SubIFD offsets and strip offsets are read as arrays; no camera file has
// more than a few hundred strips.
constexpr std::uint32_t kMaxArrayValues = 65536;
// A camera preview is a few MB; a JPEG range claiming more than this is
// taken as not decoding rather than read into memory.
constexpr std::uint64_t kMaxJpegBytes = 64ull * 1024 * 1024;

// Bytes per value of a TIFF field type (TIFF 6.0, plus type 13, IFD); none
// for types TIFF does not define.
[[nodiscard]] std::optional<std::uint64_t> TypeSize(std::uint16_t type) noexcept {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return std::nullopt;
  }
}

[[nodiscard]] const IfdEntry* Find(const std::vector<IfdEntry>& entries, std::uint16_t wanted) noexcept {
  for (const IfdEntry& e : entries) {
    if (e.tag == wanted) return &e;
  }
  return nullptr;
}

class DamageFinder {
 public:
  explicit DamageFinder(SourceFile& file) : file_(file), size_(file.Size()) {}

  void Walk() {
    std::uint32_t ifd1 = 0;
    const std::optional<std::vector<IfdEntry>> ifd0 = Visit(kIfd0Offset, "IFD0", &ifd1);
    if (!ifd0) return;
    CheckJpeg(*ifd0, "the preview JPEG", FindingKind::kPreviewUndecodable);

    if (const IfdEntry* sub = Find(*ifd0, tag::kSubIfds)) {
      for (const std::uint32_t offset : Values(*sub)) (void)Visit(offset, "the SubIFD");
    }
    if (const IfdEntry* exifEntry = Find(*ifd0, tag::kExifIfd)) {
      if (const auto exif = Visit(exifEntry->value, "the Exif IFD")) {
        if (const IfdEntry* note = Find(*exif, tag::kMakerNote); note != nullptr && note->value != 0) {
          (void)Visit(static_cast<std::uint64_t>(note->value) + kMakerNoteHeaderSize,
                      "the MakerNote directory");
        }
        if (const IfdEntry* interop = Find(*exif, tag::kInteropIfd)) {
          (void)Visit(interop->value, "the interoperability IFD");
        }
      }
    }
    if (const IfdEntry* gps = Find(*ifd0, tag::kGpsIfd); gps != nullptr && gps->count != 0) {
      (void)Visit(gps->value, "the GPS IFD");
    }
    if (const IfdEntry* priv = Find(*ifd0, tag::kDngPrivateData)) {
      if (const auto directory = Visit(priv->value, "the private data directory")) {
        if (const IfdEntry* raw = Find(*directory, tag::kRawIfdPointer);
            raw != nullptr && raw->value != 0) {
          (void)Visit(static_cast<std::uint64_t>(raw->value) + tag::kRawIfdPrefixSize,
                      "the raw-image IFD");
        }
      }
    }
    if (ifd1 != 0) {
      if (const auto entries = Visit(ifd1, "IFD1")) {
        CheckJpeg(*entries, "the thumbnail JPEG", FindingKind::kThumbnailUndecodable);
      }
    }
  }

  std::vector<CheckFinding> findings;

 private:
  void Report(FindingKind kind, std::string where) {
    if (findings.size() < kMaxFindings) findings.push_back({kind, std::move(where)});
  }

  // The directory at `offset` with its values and strips checked, or none
  // when it runs past the end of the file (reported) or was visited already
  // (one directory reached by two pointers, or a loop). Offset 0 names no
  // directory.
  std::optional<std::vector<IfdEntry>> Visit(std::uint64_t offset, const std::string& name,
                                          std::uint32_t* next = nullptr) {
    if (offset == 0 || visited_.size() >= kMaxDirectories || !visited_.insert(offset).second) {
      return std::nullopt;
    }
    file_.Seek(offset);
    IfdBlock block;
    if (!block.ReadFrom(file_)) {
      Report(FindingKind::kPastEnd, name);
      return std::nullopt;
    }
    if (next != nullptr) *next = block.nextOffset;
    std::vector<IfdEntry> entries = std::move(block.entries);
    CheckValues(entries, name);
    CheckPieces(entries, tag::kStripOffsets, tag::kStripByteCounts, "strip", name);
    CheckPieces(entries, kTagTileOffsets, kTagTileByteCounts, "tile", name);
    return entries;
  }

  // Every value that does not fit in its entry must lie inside the file.
  void CheckValues(const std::vector<IfdEntry>& entries, const std::string& name) {
    for (const IfdEntry& e : entries) {
      const std::optional<std::uint64_t> unit = TypeSize(e.type);
      if (!unit) continue;
      const std::uint64_t bytes = *unit * e.count;
      if (bytes <= 4) continue;
      if (!RangeFits(e.value, bytes, size_)) {
        Report(FindingKind::kPastEnd,
               "the value of tag " + std::to_string(e.tag) + " in " + name);
      }
    }
  }

  // The values of a SHORT or LONG entry: from the entry itself when they fit
  // in it, else read from the file. Empty for other types and for values
  // that cannot be read (CheckValues reports those).
  std::vector<std::uint32_t> Values(const IfdEntry& e) {
    std::vector<std::uint32_t> values;
    if ((e.type != 3 && e.type != 4) || e.count == 0 || e.count > kMaxArrayValues) return values;
    const std::uint64_t unit = e.type == 3 ? 2 : 4;
    std::vector<std::uint8_t> bytes(4);
    if (unit * e.count <= 4) {
      StoreU32(bytes.data(), e.value);
    } else {
      file_.Seek(e.value);
      if (!file_.ReadBytes(unit * e.count, bytes)) return values;
    }
    values.reserve(e.count);
    for (std::uint32_t i = 0; i < e.count; ++i) {
      const std::uint8_t* p = bytes.data() + i * unit;
      values.push_back(unit == 2 ? LoadU16(p) : LoadU32(p));
    }
    return values;
  }

  // Strips (or tiles): each offset with its byte count must lie inside the
  // file. Only the first piece that does not is reported.
  void CheckPieces(const std::vector<IfdEntry>& entries, std::uint16_t offsetsTag,
                   std::uint16_t countsTag, const char* piece, const std::string& name) {
    const IfdEntry* offsetsEntry = Find(entries, offsetsTag);
    const IfdEntry* countsEntry = Find(entries, countsTag);
    if (offsetsEntry == nullptr || countsEntry == nullptr) return;
    const std::vector<std::uint32_t> offsets = Values(*offsetsEntry);
    const std::vector<std::uint32_t> counts = Values(*countsEntry);
    for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i) {
      if (!RangeFits(offsets[i], counts[i], size_)) {
        Report(FindingKind::kPastEnd, std::string(piece) + " " + std::to_string(i) + " of " + name);
        return;
      }
    }
  }

  // The JPEG named by 513/514 of a directory must lie inside the file and
  // decode. A directory that names none has nothing to check.
  void CheckJpeg(const std::vector<IfdEntry>& entries, const char* what, FindingKind undecodable) {
    const IfdEntry* offset = Find(entries, tag::kJpegOffset);
    const IfdEntry* length = Find(entries, tag::kJpegLength);
    if (offset == nullptr || length == nullptr || offset->value == 0 || length->value == 0) return;
    if (!RangeFits(offset->value, length->value, size_)) {
      Report(FindingKind::kPastEnd, what);
      return;
    }
    std::vector<std::uint8_t> jpeg;
    bool decodes = false;
    if (length->value <= kMaxJpegBytes) {
      file_.Seek(offset->value);
      try {
        decodes = file_.ReadBytes(length->value, jpeg) && JpegDecodes(jpeg.data(), jpeg.size());
      } catch (const std::bad_alloc&) {
        decodes = false;
      }
    }
    if (!decodes) Report(undecodable, {});
  }

  SourceFile& file_;
  std::uint64_t size_;
  std::set<std::uint64_t> visited_;
};

}  // namespace

FileDiagnosis DiagnoseDeeply(const std::filesystem::path& path) {
  FileDiagnosis diagnosis;
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  if (!file) {
    diagnosis.refusal = FileProbe::WhyNotOpened(path);
    return diagnosis;
  }
  const std::unique_ptr<FileProbe> probe = FileProbe::Read(*file, path, &diagnosis.refusal);
  if (!probe) return diagnosis;
  diagnosis.opened = true;
  // A file in the sound order is not opened again; a damaged one is, for
  // its IFD1, as the probe does.
  diagnosis.verdict = probe->Diagnose();
  if (diagnosis.verdict == ProbeVerdict::Clear ||
      diagnosis.verdict == ProbeVerdict::Ifd1Unreadable) {
    DamageFinder finder(*file);
    finder.Walk();
    diagnosis.findings = std::move(finder.findings);
  }
  return diagnosis;
}

std::vector<CheckFinding> FindDamage(const std::filesystem::path& path) {
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  if (!file) return {};
  DamageFinder finder(*file);
  finder.Walk();
  return std::move(finder.findings);
}

}  // namespace mendora
