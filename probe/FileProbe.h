#pragma once
// Diagnoses one candidate ZEF/ZEM file from a few of its bytes: is it a
// little-endian TIFF whose IFD0 (read at offset 8) names both a SubIFD
// (tag 330) and an Exif IFD (tag 34665), are its directories in the sound
// order, and if not, which rebuild it needs. The probe only reads, and keeps
// no file open between its operations.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "probe/ProbeVerdict.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {

class FileProbe {
 public:
  // A probe of the file at `path`, or null when it cannot be opened (or is
  // not a regular file), is shorter than 8 bytes, does not begin with "II",
  // or its IFD0 lacks tag 330 or tag 34665.
  [[nodiscard]] static std::unique_ptr<FileProbe> Open(const std::filesystem::path& path);
  // The same from a file already open; `path` is where Diagnose reopens it.
  [[nodiscard]] static std::unique_ptr<FileProbe> Read(SourceFile& file,
                                                       const std::filesystem::path& path);

  // The sound order: the Exif IFD lies before the SubIFD (equal offsets are
  // not sound). Decided from IFD0 alone.
  [[nodiscard]] bool InSoundOrder() const noexcept { return subIfdOffset_ > exifOffset_; }

  // The verdict on the directory order; opens the file again when the
  // SubIFD does not lie after the Exif IFD.
  [[nodiscard]] ProbeVerdict Diagnose() const;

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
};

}  // namespace mendora
