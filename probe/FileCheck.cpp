#include "probe/FileCheck.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "thumbnail/JpegCheck.h"
#include "thumbnail/JpegStructure.h"
#include "tiff/DirectoryWalk.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// A camera preview is a few MB; a JPEG range claiming more than this is
// taken as not decoding rather than read into memory.
constexpr std::uint64_t kMaxJpegBytes = kMaxScannedJpegBytes;

// How far the finder looks at a JPEG.
enum class JpegLook : int {
  kMarkers,  // its markers only (JpegStructure.h)
  kDecode,   // its markers, then a whole decode
};

// The words a finding uses for each directory.
[[nodiscard]] const char* NameOf(WalkedDirectory which) noexcept {
  switch (which) {
    case WalkedDirectory::kIfd0: return "IFD0";
    case WalkedDirectory::kSubIfd: return "the SubIFD";
    case WalkedDirectory::kExif: return "the Exif IFD";
    case WalkedDirectory::kMakerNote: return "the MakerNote directory";
    case WalkedDirectory::kInterop: return "the interoperability IFD";
    case WalkedDirectory::kGps: return "the GPS IFD";
    case WalkedDirectory::kPrivateData: return "the private data directory";
    case WalkedDirectory::kRawIfd: return "the raw-image IFD";
    case WalkedDirectory::kIfd1: return "IFD1";
  }
  return "";
}

// Every directory, out-of-line value, strip, tile and JPEG that the walk
// meets is checked against the end of the file; the preview and the
// thumbnail must have their markers and, when asked, decode.
class DamageFinder final : public DirectoryVisitor {
 public:
  DamageFinder(SourceFile& file, JpegLook look)
      : file_(file), size_(file.Size()), look_(look), walk_(file, WalkPlan{}) {}

  void Walk() { walk_.Run(*this); }

  std::vector<CheckFinding> findings;

 private:
  // Each finding is listed once: a garbage directory (a pointer of a file in
  // the damaged order that lands in other data) can repeat one many times.
  void Report(FindingKind kind, std::string where) {
    CheckFinding finding{kind, std::move(where)};
    if (findings.size() >= kMaxFindings ||
        std::find(findings.begin(), findings.end(), finding) != findings.end()) {
      return;
    }
    findings.push_back(std::move(finding));
  }

  void PastEnd(WalkedDirectory which, std::uint64_t) override {
    Report(FindingKind::kPastEnd, NameOf(which));
  }

  void Read(WalkedDirectory which, std::uint64_t, const IfdBlock& directory,
            const std::vector<ByteRange>& values) override {
    const std::string name = NameOf(which);
    for (const ByteRange& value : values) {
      if (!RangeFits(value.offset, value.length, size_)) {
        Report(FindingKind::kPastEnd, "the value of tag " + std::to_string(value.tag) + " in " + name);
      }
    }
    CheckPieces(which, directory, tag::kStripOffsets, tag::kStripByteCounts, "strip", name);
    CheckPieces(which, directory, tag::kTileOffsets, tag::kTileByteCounts, "tile", name);
    if (which == WalkedDirectory::kIfd0) {
      CheckJpeg(which, directory, "the preview JPEG", FindingKind::kPreviewStructure,
                FindingKind::kPreviewUndecodable);
    } else if (which == WalkedDirectory::kIfd1) {
      CheckJpeg(which, directory, "the thumbnail JPEG", FindingKind::kThumbnailStructure,
                FindingKind::kThumbnailUndecodable);
    }
  }

  // Strips (or tiles): each offset with its byte count must lie inside the
  // file. Only the first piece that does not is reported.
  void CheckPieces(WalkedDirectory which, const IfdBlock& directory, std::uint16_t offsetsTag,
                   std::uint16_t countsTag, const char* piece, const std::string& name) {
    const auto pieces = walk_.Pieces(which, directory, offsetsTag, countsTag);
    if (!pieces) return;
    for (const ByteRange& p : *pieces) {
      if (!RangeFits(p.offset, p.length, size_)) {
        Report(FindingKind::kPastEnd, std::string(piece) + " " + std::to_string(p.index) + " of " + name);
        return;
      }
    }
  }

  // The JPEG named by 513/514 of a directory must lie inside the file, have
  // its markers and, when asked, decode. A directory that names none has
  // nothing to check.
  void CheckJpeg(WalkedDirectory which, const IfdBlock& directory, const char* what,
                 FindingKind structure, FindingKind undecodable) {
    const std::optional<ByteRange> range = walk_.Jpeg(which, directory);
    if (!range || range->offset == 0 || range->length == 0) return;
    if (!RangeFits(range->offset, range->length, size_)) {
      Report(FindingKind::kPastEnd, what);
      return;
    }
    if (const JpegFlaw flaw = FindJpegFlaw(file_, range->offset, range->length);
        flaw != JpegFlaw::kNone) {
      Report(structure, MissingMarkerOf(flaw));
      return;
    }
    if (look_ == JpegLook::kMarkers) return;
    // The range lies inside the file, so a lack of memory for it or for the
    // decode is no verdict on the JPEG: std::bad_alloc goes on to the batch.
    std::vector<std::uint8_t> jpeg;
    bool decodes = false;
    if (range->length <= kMaxJpegBytes) {
      file_.Seek(range->offset);
      decodes = file_.ReadBytes(range->length, jpeg) && JpegDecodes(jpeg.data(), jpeg.size());
    }
    if (!decodes) Report(undecodable, {});
  }

  SourceFile& file_;
  std::uint64_t size_;
  JpegLook look_;
  DirectoryWalk walk_;
};

}  // namespace

FileDiagnosis DiagnoseDeeply(const std::filesystem::path& path) {
  FileDiagnosis diagnosis;
  SystemError failure;
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path, &failure);
  if (!file) {
    diagnosis.failure = FileProbe::OpeningFailure(path, failure);
    diagnosis.refusal = FileProbe::WhyNotOpened(path);
    return diagnosis;
  }
  const std::unique_ptr<FileProbe> probe = FileProbe::Read(*file, path, &diagnosis.refusal);
  if (!probe) {
    diagnosis.failure = file->ReadFailure();
    return diagnosis;
  }
  diagnosis.opened = true;
  // A file in the sound order is not opened again; a damaged one is, for
  // its IFD1, as the probe does.
  diagnosis.verdict = probe->Diagnose();
  if (probe->Failure()) {
    diagnosis.failure = probe->Failure();
    return diagnosis;
  }
  if (diagnosis.verdict == ProbeVerdict::Clear ||
      diagnosis.verdict == ProbeVerdict::Ifd1Unreadable) {
    DamageFinder finder(*file, JpegLook::kDecode);
    finder.Walk();
    diagnosis.findings = std::move(finder.findings);
  }
  diagnosis.failure = file->ReadFailure();
  return diagnosis;
}

std::vector<CheckFinding> FindDamage(const std::filesystem::path& path) {
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  if (!file) return {};
  DamageFinder finder(*file, JpegLook::kDecode);
  finder.Walk();
  return std::move(finder.findings);
}

std::vector<CheckFinding> FindStructuralDamage(SourceFile& file) {
  DamageFinder finder(file, JpegLook::kMarkers);
  finder.Walk();
  return std::move(finder.findings);
}

}  // namespace mendora
