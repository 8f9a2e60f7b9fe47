#pragma once
// Whether a JPEG held in memory decodes, for `mendora-cli --check`: the
// preview that IFD0 names and the thumbnail that IFD1 names, and for the
// check of a repaired copy before it gets its name. Nothing is
// written anywhere and the library prints nothing.

#include <cstddef>
#include <cstdint>

namespace mendora {

// True when `jpeg` decodes to its end, at 1/8 scale and in grey (every coded
// block of every component is still read and entropy-decoded), without a fatal error and without the
// library having to paper over damaged or missing data (any warning, such as
// "premature end of data" or a corrupt Huffman code, counts as a failure).
// Pictures larger than DecodedPixelLimit allows for their size are refused.
// Throws std::bad_alloc when memory runs out, the library's own included: a
// lack of memory says nothing about the JPEG.
[[nodiscard]] bool JpegDecodes(const std::uint8_t* jpeg, std::size_t length);

// The same, and the picture must be `width` x `height` (the check of a
// repaired copy's new thumbnail); std::bad_alloc likewise.
[[nodiscard]] bool JpegDecodesTo(const std::uint8_t* jpeg, std::size_t length, std::uint32_t width,
                                 std::uint32_t height);

}  // namespace mendora
