#pragma once
// Little-endian loads and stores. Every multi-byte value of a ZEF/ZEM file is
// little-endian ("II"); the core decodes them only through these helpers, so
// the host's byte order never matters.

#include <cstddef>
#include <cstdint>

namespace mendora {

[[nodiscard]] constexpr std::uint16_t LoadU16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

[[nodiscard]] constexpr std::uint32_t LoadU32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr void StoreU16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void StoreU32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// True when [offset, offset + length) lies inside a region of `size` bytes.
// Written in subtraction form so that no sum can wrap.
[[nodiscard]] constexpr bool RangeFits(std::uint64_t offset, std::uint64_t length,
                                       std::uint64_t size) noexcept {
  return offset <= size && length <= size - offset;
}

}  // namespace mendora
