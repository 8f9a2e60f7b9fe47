#pragma once
// Whether a JPEG that lies in a file has the markers every decoder needs,
// looked at without decoding it: the start of image (SOI) first, a frame
// header (SOFn) among the segments before the first scan, and an end of
// image (EOI) inside its range. A JPEG that lacks one of them cannot decode;
// one that has them all may still not (JpegCheck.h decodes).
//
// Only a few bytes are read: the segments up to the frame header, and the
// range's last two bytes. Only a JPEG whose range does not end in EOI (a
// JPEG followed by padding in its area, or one cut short) is read on through
// its coded data, to find where it ends.

#include <cstdint>

namespace mendora {

class SourceFile;

// What a JPEG lacks; kNone when nothing.
enum class JpegFlaw : int {
  kNone,
  kNoStart,  // it does not begin with FF D8 (SOI)
  kNoFrame,  // no frame header before the first scan, or the segments
             // cannot be followed to one (a length that runs past the range,
             // a byte where a marker belongs)
  kNoEnd,    // no FF D9 (EOI) after its coded data inside the range
};

// The marker's name a flaw stands for: "SOI", "SOF", "EOI"; empty for kNone.
[[nodiscard]] const char* MissingMarkerOf(JpegFlaw flaw) noexcept;

// A JPEG longer than this is not read through (a camera's preview is a few
// MB): it is taken to lack its EOI unless its range ends in one.
inline constexpr std::uint64_t kMaxScannedJpegBytes = 64ull * 1024 * 1024;

// The first flaw of the JPEG of `length` bytes at `offset` in `file`. The
// range must lie inside the file (the caller has checked it). Moves the
// file's position.
[[nodiscard]] JpegFlaw FindJpegFlaw(SourceFile& file, std::uint64_t offset, std::uint64_t length);

}  // namespace mendora
