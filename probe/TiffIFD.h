#pragma once
// One 12-byte entry of a TIFF directory, read exactly as stored:
//   offset 0  u16 tag
//   offset 2  u16 field type
//   offset 4  u32 count of values
//   offset 8  u32 value, or offset of the values
// Nothing here interprets the type or the value field.

#include <cstdint>

namespace mendora {

class SourceFile;

class TiffIFD {
 public:
  TiffIFD() = default;
  explicit TiffIFD(bool byteSwap) noexcept : byteSwap_(byteSwap) {}
  TiffIFD(const TiffIFD&) = default;
  TiffIFD& operator=(const TiffIFD&) = default;
  virtual ~TiffIFD() = default;

  // Reads one entry from the current position of `file`. On a short read the
  // fields keep their earlier values and the result is false.
  [[nodiscard]] virtual bool Read(SourceFile& file);

  [[nodiscard]] bool ByteSwap() const noexcept { return byteSwap_; }
  [[nodiscard]] std::uint16_t Tag() const noexcept { return tag_; }
  [[nodiscard]] std::uint16_t Type() const noexcept { return type_; }
  [[nodiscard]] std::uint32_t Count() const noexcept { return count_; }
  [[nodiscard]] std::uint32_t Value() const noexcept { return value_; }

 private:
  bool byteSwap_ = false;
  std::uint16_t tag_ = 0;
  std::uint16_t type_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t value_ = 0;
};

}  // namespace mendora
