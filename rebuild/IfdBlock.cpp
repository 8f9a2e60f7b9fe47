/*
 * Converts a directory between its little-endian bytes and a vector of entries that callers can
 * search and change in memory. ReadFrom and WriteTo work from the file's current position and move
 * only the table, not the values stored outside it. ValueByteSize decides which entries have such
 * values, and DataEnd uses it to find where they stop.
 */
#include "rebuild/IfdBlock.h"


#include "io/LittleEndian.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"

namespace mendora {

std::optional<std::uint32_t> ValueByteSize(const IfdEntry& entry) noexcept {
  switch (entry.type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 7:  // UNDEFINED
      return entry.count;
    case 3:  // SHORT
      return 2u * entry.count;
    case 4:  // LONG
    case 9:  // SLONG
      return 4u * entry.count;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
      return 8u * entry.count;
    default:  // SBYTE, SSHORT, FLOAT, DOUBLE and unknown types have no size here
      return std::nullopt;
  }
}

bool IsOutOfLine(const IfdEntry& entry) noexcept {
  const std::optional<std::uint32_t> size = ValueByteSize(entry);
  // Up to 4 bytes fit in the value field itself: two SHORTs stay inline, one RATIONAL (8 bytes)
  // does not. A type without a size counts as inline here.
  return size && *size > 4;
}

bool IfdBlock::ReadFrom(SourceFile& source) {
  std::uint8_t countBytes[kIfdCountSize];
  if (!source.ReadExact(countBytes, sizeof countBytes)) return false;
  const std::uint32_t count = LoadU16(countBytes);
  // A failed count read leaves the block as it was; a failed table read leaves it with no entries
  // and its old nextOffset.
  entries.clear();
  if (count != 0) {
    std::vector<std::uint8_t> table;
    if (!source.ReadBytes(std::uint64_t{kIfdEntrySize} * count, table)) return false;
    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = table.data() + std::size_t{kIfdEntrySize} * i;
      entries[i] = IfdEntry{LoadU16(e), LoadU16(e + 2), LoadU32(e + 4), LoadU32(e + 8)};
    }
  }
  std::uint8_t nextBytes[kIfdNextSize];
  if (!source.ReadExact(nextBytes, sizeof nextBytes)) return false;
  nextOffset = LoadU32(nextBytes);
  return true;
}

IfdEntry* IfdBlock::FindEntry(std::uint16_t tag) noexcept {
  for (IfdEntry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

const IfdEntry* IfdBlock::FindEntry(std::uint16_t tag) const noexcept {
  for (const IfdEntry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

int IfdBlock::GpsEntryIndex() const noexcept {
  const IfdEntry* gps = FindEntry(kTagGpsIfd);
  return gps ? static_cast<int>(gps - entries.data()) : -1;
}

std::uint32_t IfdBlock::DataEnd() const noexcept {
  std::uint32_t end = 0;
  for (const IfdEntry& e : entries) {
    // The MakerNote is left out, so the result covers the other values only. Passing IsOutOfLine
    // also means ValueByteSize holds a size below: one RATIONAL at 200 ends at 208.
    if (e.tag == kTagMakerNote || !IsOutOfLine(e)) continue;
    const std::uint32_t entryEnd = e.value + *ValueByteSize(e);  // wraps like the file's own arithmetic
    if (entryEnd > end) end = entryEnd;
  }
  return end;
}

bool IfdBlock::WriteTo(OutputFile& output) const {
  std::uint8_t countBytes[kIfdCountSize];
  // The count field has 16 bits, so the table matches it only up to 65,535 entries.
  StoreU16(countBytes, static_cast<std::uint16_t>(entries.size()));
  if (!output.Write(countBytes, sizeof countBytes)) return false;
  std::vector<std::uint8_t> table(entries.size() * kIfdEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* p = table.data() + i * kIfdEntrySize;
    StoreU16(p, entries[i].tag);
    StoreU16(p + 2, entries[i].type);
    StoreU32(p + 4, entries[i].count);
    StoreU32(p + 8, entries[i].value);
  }
  if (!table.empty() && !output.Write(table.data(), table.size())) return false;
  std::uint8_t nextBytes[kIfdNextSize];
  StoreU32(nextBytes, nextOffset);
  return output.Write(nextBytes, sizeof nextBytes);
}

}  // namespace mendora
