#pragma once
// Diagnoses one candidate ZEF/ZEM file from a few of its bytes: is it a
// little-endian TIFF whose IFD0 (read at offset 8) names both a SubIFD
// (tag 330) and an Exif IFD (tag 34665), are its directories in the sound
// order, and if not, which rebuild it needs. The probe only reads. It opens
// the file twice at most: once for IFD0, and once more for IFD1 when the
// order is damaged; that second opening is the one a repair then reads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "io/SystemFailure.h"
#include "probe/ProbeVerdict.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {

class FileProbe;
class SourceFile;

// What FileProbe::Open makes of a path: the probe, or why there is none.
struct ProbeOpening {
  std::unique_ptr<FileProbe> probe;
  // What failed in the system when the file was opened or read (no rights,
  // a path too long, an I/O error): kNone unless the refusal comes from it
  // (see OpeningFailure). `refusal` then holds WhyNotOpened's words or the
  // check the short read failed.
  SystemError failure;
  // Empty when there is a probe; else which check the file fails, in plain
  // words: "the file does not exist", "it is a folder", "it is not a regular
  // file", "the file cannot be opened for reading", "the file is shorter than
  // 8 bytes", "the file does not begin with "II": it is not a little-endian
  // TIFF file", "IFD0 has no SubIFDs entry (tag 330)" or "IFD0 has no Exif
  // IFD entry (tag 34665)", these two followed by " (IFD0 is cut short by the
  // end of the file)" when the file ends inside IFD0.
  std::string refusal;
};

class FileProbe {
 public:
  ~FileProbe();
  FileProbe(const FileProbe&) = delete;
  FileProbe& operator=(const FileProbe&) = delete;

  // A probe of the file at `path`, or the reason there is none: it cannot be
  // opened (or is not a regular file), is shorter than 8 bytes, does not
  // begin with "II", or its IFD0 lacks tag 330 or tag 34665. The file is
  // closed again before this returns.
  [[nodiscard]] static ProbeOpening Open(const std::filesystem::path& path);
  // The same from a file already open; `path` is where Diagnose reopens it.
  // When it gives none, `refusal` (if given) receives why, as Open words it.
  [[nodiscard]] static std::unique_ptr<FileProbe> Read(SourceFile& file,
                                                       const std::filesystem::path& path,
                                                       std::string* refusal = nullptr);
  // Why the file at `path` could not be opened for reading, as Open words
  // it ("the file does not exist", ...). Looks at the path's status only.
  [[nodiscard]] static std::string WhyNotOpened(const std::filesystem::path& path);
  // The system failure `failure` of an opening of `path` that failed, as the
  // reason for it: none when WhyNotOpened's words are the reason (a folder,
  // or no regular file, whatever the system said: Windows says a folder
  // denies access), else `failure` itself.
  [[nodiscard]] static SystemError OpeningFailure(const std::filesystem::path& path,
                                                  const SystemError& failure);

  // The sound order: the Exif IFD lies before the SubIFD (equal offsets are
  // not sound). Decided from IFD0 alone.
  [[nodiscard]] bool InSoundOrder() const noexcept { return subIfdOffset_ > exifOffset_; }

  // The verdict on the directory order; opens the file again when the
  // SubIFD does not lie after the Exif IFD, reads IFD1 from that opening
  // and keeps it (see TakeSource).
  [[nodiscard]] ProbeVerdict Diagnose();

  // The file Diagnose opened again and read IFD1 from: for a Level1 or
  // Level2 verdict, the file the repair is to read, so that verdict and
  // repair come from the same file whatever the path names meanwhile. Null
  // when Diagnose did not open it (sound order, or the reopen failed) or it
  // was taken already.
  [[nodiscard]] std::unique_ptr<SourceFile> TakeSource() noexcept;

  // What failed in the system when Diagnose opened the file again or read
  // IFD1 from it (no rights any more, an I/O error): the verdict then says
  // nothing of the file (ReopenFailed, Ifd1Unreadable). kNone otherwise.
  [[nodiscard]] const SystemError& Failure() const noexcept { return failure_; }

  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
  [[nodiscard]] const std::array<std::uint8_t, kTiffHeaderSize>& Header() const noexcept {
    return header_;
  }
  [[nodiscard]] std::uint32_t Ifd1Offset() const noexcept { return ifd1Offset_; }
  [[nodiscard]] std::uint32_t SubIfdOffset() const noexcept { return subIfdOffset_; }
  [[nodiscard]] std::uint32_t ExifOffset() const noexcept { return exifOffset_; }
  // IFD0 as far as the file holds it (see IfdBlock::ReadAvailable).
  [[nodiscard]] const IfdBlock& Directory() const noexcept { return directory_; }

 private:
  FileProbe() = default;

  std::filesystem::path path_;
  std::array<std::uint8_t, kTiffHeaderSize> header_{};
  std::uint32_t ifd1Offset_ = 0;
  std::uint32_t subIfdOffset_ = 0;
  std::uint32_t exifOffset_ = 0;
  IfdBlock directory_;
  std::unique_ptr<SourceFile> reopened_;
  SystemError failure_;
};

}  // namespace mendora
