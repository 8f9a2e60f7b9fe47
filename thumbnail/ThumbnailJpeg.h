#pragma once
// Preview decoding and thumbnail encoding with libjpeg (6b interface). The
// path-taking MakeThumbnailJpeg is declared in thumbnail/Thumbnail.h; the
// thumbnail step uses the stream variant below so that it can write every
// attempt into the one temporary file it created, without reopening it by
// name.

#include <cstdint>
#include <cstdio>

namespace mendora {

// Converts `preview` into a 160 x 120 baseline JPEG of `quality` and writes it
// at the current position of `file`, which stays open and is flushed. False
// when the conversion fails; whatever reached `file` must not be used then.
[[nodiscard]] bool MakeThumbnailJpegTo(std::FILE* file, const std::uint8_t* preview,
                                       std::uint32_t previewLength, int quality);

// The most pixels the 1/8-scaled decode of a `previewLength`-byte preview may
// have before it is refused (see ThumbnailJpeg.cpp for the reasoning).
[[nodiscard]] std::uint64_t DecodedPixelLimit(std::uint32_t previewLength) noexcept;

}  // namespace mendora
