#pragma once
// Preview decoding and thumbnail encoding with libjpeg (6b interface). All
// of it works in memory: no file is created, so nothing can be left behind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mendora {

// Decodes `preview` at 1/8 scale and fits it into the black 160 x 120 RGB
// frame of a thumbnail. None when the preview cannot be decoded (or is too
// large to, see DecodedPixelLimit); `libraryMessage` (if given) then receives
// libjpeg's first message about it, as the library words it ("Premature end
// of JPEG file"), or is emptied when the library gave none. The library
// writes nothing to standard error. When memory runs out (in the library
// too) this throws std::bad_alloc, which is no verdict on the preview; so do
// the two functions below.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> MakeThumbnailRaster(
    const std::uint8_t* preview, std::uint32_t previewLength,
    std::string* libraryMessage = nullptr);

// The 160 x 120 `raster` as a baseline JPEG of `quality`, or none (a raster
// of another size).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> EncodeThumbnail(
    const std::vector<std::uint8_t>& raster, int quality);

// Both of the above: the thumbnail JPEG of `preview` at `quality`, or none.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> MakeThumbnailJpeg(
    const std::uint8_t* preview, std::uint32_t previewLength, int quality);

// The most pixels the 1/8-scaled decode of a `previewLength`-byte preview may
// have before it is refused (see ThumbnailJpeg.cpp for the reasoning).
[[nodiscard]] std::uint64_t DecodedPixelLimit(std::uint32_t previewLength) noexcept;

}  // namespace mendora
