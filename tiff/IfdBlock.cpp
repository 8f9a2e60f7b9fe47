/*
 * Turns the bytes of a directory into entries and back, and works out from each entry's type and
 * count which values lie outside the table. Both read paths decode entries through EntryAt, and
 * WriteTo lays out the same fields at the same positions. ValueByteSize decides what has a size,
 * IsOutOfLine builds on it, and DataEnd builds on both, so a change to the sizing rule reaches all
 * three.
 */
#include "tiff/IfdBlock.h"


#include <algorithm>

#include "io/LittleEndian.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// One entry as it lies on disk: tag, type, count, value (all little-endian).
[[nodiscard]] IfdEntry EntryAt(const std::uint8_t* e) noexcept {
  return IfdEntry{LoadU16(e), LoadU16(e + 2), LoadU32(e + 4), LoadU32(e + 8)};
}

}  // namespace

std::optional<std::uint32_t> ValueByteSize(const IfdEntry& entry) noexcept {
  if (!type::RepairSizes(entry.type)) return std::nullopt;
  // RepairSizes accepts only types that ValueSize knows, so the dereference has a value. A
  // RATIONAL count of 0x20000000 times 8 wraps to 0, and the entry then counts as in line.
  return *type::ValueSize(entry.type) * entry.count;  // wraps like the file's own arithmetic
}

bool IsOutOfLine(const IfdEntry& entry) noexcept {
  const std::optional<std::uint32_t> size = ValueByteSize(entry);
  // Four ASCII bytes still fit in the value field; three SHORTs take 6 bytes and do not.
  return size && *size > 4;
}

IfdBlock::Extent IfdBlock::ReadAvailable(SourceFile& source) {
  entries.clear();
  nextOffset = 0;
  std::uint8_t countBytes[kIfdCountSize];
  if (!source.ReadExact(countBytes, sizeof countBytes)) return Extent::kNothing;
  const std::uint32_t count = LoadU16(countBytes);
  // Only whole entries that the file still holds are taken.
  const std::uint64_t held = std::min<std::uint64_t>(count, source.Remaining() / kIfdEntrySize);
  std::vector<std::uint8_t> table;
  if (!source.ReadBytes(held * kIfdEntrySize, table)) return Extent::kPartialTable;
  entries.resize(static_cast<std::size_t>(held));
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = EntryAt(table.data() + kIfdEntrySize * i);
  // With a count of 10 and 50 bytes left, 4 entries are held. The 2 bytes after them belong to a
  // cut entry, so they must not be read as a next offset.
  if (held < count) return Extent::kPartialTable;
  std::uint8_t nextBytes[kIfdNextSize];
  if (!source.ReadExact(nextBytes, sizeof nextBytes)) return Extent::kTable;
  nextOffset = LoadU32(nextBytes);
  return Extent::kWhole;
}

bool IfdBlock::ReadAt(SourceFile& source, std::uint64_t offset) {
  source.Seek(offset);
  return ReadFrom(source);
}

// After false, the entries and next offset may be a mix of old and new, so use the block only on
// true.
bool IfdBlock::ReadFrom(SourceFile& source) {
  std::uint8_t countBytes[kIfdCountSize];
  if (!source.ReadExact(countBytes, sizeof countBytes)) return false;
  const std::uint32_t count = LoadU16(countBytes);
  entries.clear();
  if (count != 0) {
    std::vector<std::uint8_t> table;
    if (!source.ReadBytes(std::uint64_t{kIfdEntrySize} * count, table)) return false;
    entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      entries[i] = EntryAt(table.data() + std::size_t{kIfdEntrySize} * i);
    }
  }
  std::uint8_t nextBytes[kIfdNextSize];
  if (!source.ReadExact(nextBytes, sizeof nextBytes)) return false;
  nextOffset = LoadU32(nextBytes);
  return true;
}

// The pointer leads into `entries` and goes stale once that vector reallocates.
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
  const IfdEntry* gps = FindEntry(tag::kGpsIfd);
  return gps ? static_cast<int>(gps - entries.data()) : -1;
}

std::uint32_t IfdBlock::DataEnd() const noexcept {
  std::uint32_t end = 0;
  for (const IfdEntry& e : entries) {
    // The MakerNote is measured and moved as a block of its own, so it never
    // counts in the data end of the Exif IFD that names it.
    if (e.tag == tag::kMakerNote || !IsOutOfLine(e)) continue;
    // IsOutOfLine has already ruled out entries without a size. An entry at 1000 with three
    // RATIONALs ends at 1024.
    const std::uint32_t entryEnd = e.value + *ValueByteSize(e);  // wraps like the file's own arithmetic
    if (entryEnd > end) end = entryEnd;
  }
  return end;
}

bool IfdBlock::WriteTo(OutputFile& output) const {
  std::uint8_t countBytes[kIfdCountSize];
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
  // An empty directory is just the count and next offset, 6 bytes.
  if (!table.empty() && !output.Write(table.data(), table.size())) return false;
  std::uint8_t nextBytes[kIfdNextSize];
  StoreU32(nextBytes, nextOffset);
  return output.Write(nextBytes, sizeof nextBytes);
}

}  // namespace mendora
