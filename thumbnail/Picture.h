#pragma once
// The pictures a window shows for a file: the thumbnail of a repaired copy
// (the JPEG its IFD1 names) or the preview of a source (the JPEG its IFD0
// names, as the repair reads it), decoded to RGB pixels of at most a given
// size. A picture too large for the box is scaled down inside the JPEG
// library's inverse DCT (1/2, 1/4 or 1/8) as far as that keeps it at least
// as large as the box allows, and the rest of the way by averaging the
// pixels it covers; a picture smaller than the box keeps its size.
//
// Every file is hostile: directories and JPEGs are read through the
// bounds-checked readers, a picture's size is checked before its pixels are
// allocated, and a JPEG that does not decode cleanly (any warning of the
// library counts) gives no picture. No picture says nothing of the file's
// health; it only means there is nothing to show.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace mendora {

class SourceFile;

enum class PictureKind : int {
  kCopyThumbnail,  // the 160 x 120 thumbnail that IFD1 of a repaired copy names
  kSourcePreview,  // the preview that IFD0 of a source names
};

// An RGB picture: `height` rows of 3 * `width` bytes, top row first.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// The largest picture wanted; both at least 1.
struct PictureBox {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A repaired copy's thumbnail is some kilobytes; no more than this is read
// of the range IFD1 names (the JPEG ends at its EOI, padding may follow).
inline constexpr std::uint32_t kMaxThumbnailReadBytes = 1024 * 1024;

// The JPEG that IFD1 (IFD0's next directory) of `file` names with 513/514,
// or none: no IFD1, no such entries, a range that does not lie inside the
// file. At most kMaxThumbnailReadBytes of it. Moves the file's position;
// std::bad_alloc when memory runs out.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadThumbnailJpeg(SourceFile& file);

// `jpeg` decoded into `box` as said above, or none: it does not decode
// cleanly, its colour model is neither grey nor YCbCr/RGB, or its header
// claims more pixels than its bytes can describe (DecodedPixelLimit). A
// decode whose `abandon` (when not null) turns true ends at the library's
// next row with none. std::bad_alloc when memory runs out, the library's own
// included: no verdict on the JPEG.
[[nodiscard]] std::optional<Picture> DecodePicture(const std::uint8_t* jpeg, std::size_t length,
                                                   PictureBox box,
                                                   const std::atomic<bool>* abandon = nullptr);

// The picture of `kind` of the file at `path` in `box`, or none (also when the
// file cannot be opened or read). std::bad_alloc when memory runs out, and
// OutOfFileHandles (io/SystemFailure.h) when no file handle is left: neither
// says anything of the file. The file is open only during the call.
[[nodiscard]] std::optional<Picture> LoadPicture(const std::filesystem::path& path,
                                                 PictureKind kind, PictureBox box,
                                                 const std::atomic<bool>* abandon = nullptr);

// The size `width` x `height` takes inside `box` with its aspect ratio kept
// (never larger than it is; never 0 in either direction).
[[nodiscard]] PictureBox FitInto(std::uint32_t width, std::uint32_t height, PictureBox box) noexcept;

// `rgb` (`width` x `height`) reduced to `size` (no larger in either
// direction) by averaging the source pixels each target pixel covers.
[[nodiscard]] Picture ShrinkPicture(std::uint32_t width, std::uint32_t height,
                                    const std::uint8_t* rgb, PictureBox size);

}  // namespace mendora
