#pragma once
// Whether a JPEG held in memory decodes, for `mendora-cli --check`: the
// preview that IFD0 names and the thumbnail that IFD1 names. Nothing is
// written anywhere and the library prints nothing.

#include <cstddef>
#include <cstdint>

namespace mendora {

// True when `jpeg` decodes to its end, at 1/8 scale and in grey (every coded
// block of every component is still read and entropy-decoded), without a fatal error and without the
// library having to paper over damaged or missing data (any warning, such as
// "premature end of data" or a corrupt Huffman code, counts as a failure).
// Pictures larger than DecodedPixelLimit allows for their size are refused.
[[nodiscard]] bool JpegDecodes(const std::uint8_t* jpeg, std::size_t length) noexcept;

}  // namespace mendora
