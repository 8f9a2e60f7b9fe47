#pragma once
// Reading and editing directories inside a file's bytes, for building damaged
// variants of a fixture and for checking repaired outputs independently of
// the code under test.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/TiffBuilder.h"

namespace mendora::test {

struct DirectoryView {
  std::uint32_t offset = 0;
  std::vector<Entry> entries;
  std::uint32_t next = 0;

  [[nodiscard]] const Entry* Find(std::uint16_t tag) const;
  [[nodiscard]] std::uint32_t TableEnd() const { return offset + IfdSize(static_cast<std::uint32_t>(entries.size())); }
};

// The directory at `offset`; throws when it does not fit in `bytes`.
[[nodiscard]] DirectoryView DirectoryAt(std::span<const std::uint8_t> bytes, std::uint32_t offset);

// Bytes a value takes by TIFF type; none for types not measured (6, 8, 11, 12).
[[nodiscard]] std::optional<std::uint32_t> TypeSize(const Entry& entry);
// An entry whose value is a file offset: its values take more than 4 bytes.
[[nodiscard]] bool PointsOutside(const Entry& entry);

// Byte position of the first entry with `tag` in the directory at `dir`;
// throws when there is none.
[[nodiscard]] std::uint32_t EntryPosition(std::span<const std::uint8_t> bytes, std::uint32_t dir,
                                          std::uint16_t tag);
void SetEntryTag(std::vector<std::uint8_t>& bytes, std::uint32_t dir, std::uint16_t tag,
                 std::uint16_t newTag);
void SetEntryCount(std::vector<std::uint8_t>& bytes, std::uint32_t dir, std::uint16_t tag,
                   std::uint32_t count);
void SetEntryValue(std::vector<std::uint8_t>& bytes, std::uint32_t dir, std::uint16_t tag,
                   std::uint32_t value);
void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value);
void PutU16(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint16_t value);

// The bytes [offset, offset + length) of `bytes`; throws when out of range.
[[nodiscard]] std::vector<std::uint8_t> Slice(std::span<const std::uint8_t> bytes,
                                              std::uint64_t offset, std::uint64_t length);

}  // namespace mendora::test
