/*
 * Decodes little-endian TIFF directories from a byte buffer into views, and patches single fields
 * in place. The entry setters share one path: EntryPosition parses the directory afresh through
 * DirectoryAt and finds the tag, then PutU16 or PutU32 overwrites the field. Views are copies, so
 * later edits to the bytes don't show in them.
 */
#include "tests/rebuild/DirectoryBytes.h"

#include <stdexcept>

namespace mendora::test {

// The pointer leads into this view's entries, so it lasts only as long as they do; with duplicate
// tags the first wins.
const Entry* DirectoryView::Find(std::uint16_t tag) const {
  for (const Entry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

DirectoryView DirectoryAt(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
  // Widened to 64 bits because 0xFFFFFFFF + 2 would wrap to 1 and pass.
  if (std::uint64_t{offset} + 2 > bytes.size()) throw std::out_of_range("directory count");
  DirectoryView d;
  d.offset = offset;
  const std::uint32_t n = ReadU16At(bytes, offset);
  if (std::uint64_t{offset} + IfdSize(n) > bytes.size()) throw std::out_of_range("directory table");
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t p = offset + 2 + 12 * i;
    d.entries.push_back({ReadU16At(bytes, p), ReadU16At(bytes, p + 2), ReadU32At(bytes, p + 4),
                         ReadU32At(bytes, p + 8)});
  }
  d.next = ReadU32At(bytes, offset + 2 + 12 * n);
  return d;
}

std::optional<std::uint32_t> TypeSize(const Entry& e) {
  switch (e.type) {
    case kByte: case kAscii: case kUndefined: return e.count;
    case kShort: return 2 * e.count;
    case kLong: case kSLong: return 4 * e.count;
    case kRational: case kSRational: return 8 * e.count;
    // With no size known, PointsOutside answers false for such an entry.
    default: return std::nullopt;
  }
}

bool PointsOutside(const Entry& e) {
  const auto size = TypeSize(e);
  // Two SHORTs take 4 bytes and stay inline; three take 6 and lie elsewhere.
  return size && *size > 4;
}

std::uint32_t EntryPosition(std::span<const std::uint8_t> bytes, std::uint32_t dir,
                            std::uint16_t tag) {
  const DirectoryView d = DirectoryAt(bytes, dir);
  for (std::uint32_t i = 0; i < d.entries.size(); ++i) {
    // For a directory at 8, index 3 gives 8 + 2 + 36 = 46, with its count at 50 and value at 54.
    if (d.entries[i].tag == tag) return dir + 2 + 12 * i;
  }
  throw std::out_of_range("no such tag");
}

void PutU16(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
  PutU16(bytes, offset, static_cast<std::uint16_t>(value));
  PutU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void SetEntryTag(std::vector<std::uint8_t>& bytes, std::uint32_t dir, std::uint16_t tag,
                 std::uint16_t newTag) {
  // Later edits must look the entry up by its new tag.
  PutU16(bytes, EntryPosition(bytes, dir, tag), newTag);
}

void SetEntryCount(std::vector<std::uint8_t>& bytes, std::uint32_t dir, std::uint16_t tag,
                   std::uint32_t count) {
  PutU32(bytes, EntryPosition(bytes, dir, tag) + 4, count);
}

void SetEntryValue(std::vector<std::uint8_t>& bytes, std::uint32_t dir, std::uint16_t tag,
                   std::uint32_t value) {
  PutU32(bytes, EntryPosition(bytes, dir, tag) + 8, value);
}

std::vector<std::uint8_t> Slice(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                std::uint64_t length) {
  // Checking offset first keeps the subtraction from underflowing, and comparing with the
  // remainder avoids a sum that could wrap.
  if (offset > bytes.size() || length > bytes.size() - offset) throw std::out_of_range("slice");
  return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
          bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

}  // namespace mendora::test
