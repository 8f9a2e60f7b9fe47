#include "probe/TiffIFD.h"

#include <algorithm>
#include <array>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"

namespace mendora {
namespace {

// Reads one field of N bytes in a single read; with `byteSwap` the bytes are
// reversed first, so the little-endian decode yields the big-endian value.
template <std::size_t N>
[[nodiscard]] bool ReadField(SourceFile& file, bool byteSwap, std::array<std::uint8_t, N>& bytes) {
  if (!file.ReadExact(bytes.data(), N)) return false;
  if (byteSwap) std::reverse(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

bool TiffIFD::Read(SourceFile& file) {
  std::array<std::uint8_t, 2> tag{};
  std::array<std::uint8_t, 2> type{};
  std::array<std::uint8_t, 4> count{};
  std::array<std::uint8_t, 4> value{};
  // Nothing is stored until all four fields have arrived.
  if (!ReadField(file, byteSwap_, tag) || !ReadField(file, byteSwap_, type) ||
      !ReadField(file, byteSwap_, count) || !ReadField(file, byteSwap_, value)) {
    return false;
  }
  tag_ = LoadU16(tag.data());
  type_ = LoadU16(type.data());
  count_ = LoadU32(count.data());
  value_ = LoadU32(value.data());
  return true;
}

}  // namespace mendora
