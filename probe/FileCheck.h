#pragma once
// What `mendora-cli --check` finds beyond the probe's verdict, reading only
// directories and JPEGs, never the raw data:
//
//   FindDamage       for a file whose directories are in the sound order:
//                    every directory, out-of-line value and strip that runs
//                    past the end of the file (a truncated copy), and a
//                    preview (IFD0's 513/514) or thumbnail (IFD1's 513/514)
//                    that lacks a marker every JPEG has or does not decode;
//   FindStructuralDamage
//                    the same without decoding: what a repair batch looks
//                    at before it calls a file in the sound order sound;
//   DiagnoseDeeply   the probe's verdict with FindDamage's findings, or
//                    which of the probe's checks a file fails.
//
// They only read; those given a path keep no file open when they return.
// A lack of memory (for a JPEG's bytes, in its decode) is no finding: it is
// a std::bad_alloc for the caller, as everywhere in a batch.

#include <filesystem>
#include <string>
#include <vector>

#include "io/SystemFailure.h"
#include "probe/ProbeVerdict.h"

namespace mendora {

class SourceFile;

enum class FindingKind : int {
  kPastEnd,               // a directory, a value, a strip or a JPEG runs past the end
  kPreviewUndecodable,    // IFD0's JPEG does not decode
  kThumbnailUndecodable,  // IFD1's JPEG does not decode
  kPreviewStructure,      // IFD0's JPEG lacks a marker (thumbnail/JpegStructure.h)
  kThumbnailStructure,    // IFD1's JPEG lacks a marker
};

struct CheckFinding {
  FindingKind kind;
  // For kPastEnd, what runs past the end, in plain words: "IFD1", "the value
  // of tag 50740 in IFD0", "strip 0 of the SubIFD", "the preview JPEG". For
  // the structure kinds, the marker the JPEG lacks: "SOI", "SOF" or "EOI".
  std::string where;

  friend bool operator==(const CheckFinding&, const CheckFinding&) = default;
};

// A file holds at most this many findings; a file broken that badly needs no
// longer list to be seen as damaged.
inline constexpr std::size_t kMaxFindings = 20;

// The findings for the file at `path`, in the order the directories are met:
// IFD0 (its values, strips and preview), the SubIFDs, the Exif IFD, the
// MakerNote, the interoperability IFD, the GPS IFD, the private data and its
// raw-image IFD, then IFD1 and its thumbnail; each finding once. A JPEG that
// lacks a marker is not decoded: it has a structure finding in place of the
// undecodable one. Empty when nothing is wrong, and when the file cannot be
// opened (the probe reports that).
[[nodiscard]] std::vector<CheckFinding> FindDamage(const std::filesystem::path& path);

// FindDamage's findings but the undecodable ones, from `file`, already open
// (the opening the probe read IFD0 from): every past-end finding, and the
// structure findings of the preview and the thumbnail, whose JPEGs are not
// decoded, only looked at for their markers. Reads the directories and a
// few bytes of each JPEG; moves the file's position.
[[nodiscard]] std::vector<CheckFinding> FindStructuralDamage(SourceFile& file);

// The probe's verdict (FileProbe::Read and Diagnose) and, for the sound
// order (Clear) and a damaged order no repair can help (Ifd1Unreadable),
// the findings: for a sound file the check's
// whole diagnosis in one opening of the file. `opened` is false where
// FileProbe::Open returns none; the verdict is then meaningless, and
// `refusal` says why, as ProbeOpening::refusal does.
struct FileDiagnosis {
  bool opened = false;
  ProbeVerdict verdict = ProbeVerdict::Clear;
  std::vector<CheckFinding> findings;
  std::string refusal;
  // What failed in the system while the file was opened or read (no rights,
  // a path too long, an I/O error; see FileProbe::OpeningFailure): the
  // verdict, the findings and the refusal then say nothing of the file.
  // kNone otherwise.
  SystemError failure;
};
[[nodiscard]] FileDiagnosis DiagnoseDeeply(const std::filesystem::path& path);

}  // namespace mendora
