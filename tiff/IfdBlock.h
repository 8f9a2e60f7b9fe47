#pragma once
// A TIFF directory held in memory exactly as it lies in the file: the 2-byte
// entry count, the 12-byte entries and the 4-byte next offset. It never
// interprets values; it only knows how many bytes a value takes and so
// whether the value lies outside its entry (and is then an offset). This is
// the one reader of directories: the probe, the parsers, the steps, the
// preview reader and the check of a finished repair all read through it.
//
// Only little-endian ("II") files are read: every file these cameras write
// is, and the probe refuses anything else before a directory is read.

#include <cstdint>
#include <optional>
#include <vector>

#include "tiff/Tags.h"

namespace mendora {

class OutputFile;
class SourceFile;

// One directory entry, 12 bytes in file order.
struct IfdEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;  // the value itself when it fits in 4 bytes, else its offset
};


// Bytes the entry's values take, by type (type::ValueSize), in wrapping
// 32-bit arithmetic (a hostile count may wrap; the result is used as the file
// states it). None for the types the repair does not size
// (type::RepairSizes: 6, 8, 11, 12, 13 and unknown types): those are never
// treated as out of line.
[[nodiscard]] std::optional<std::uint32_t> ValueByteSize(const IfdEntry& entry) noexcept;

// True when the entry has a size greater than 4: its value is a file offset.
[[nodiscard]] bool IsOutOfLine(const IfdEntry& entry) noexcept;


class IfdBlock {
 public:
  // How much of a directory a read found in the file.
  enum class Extent {
    kNothing,       // not even the entry count
    kPartialTable,  // the count and some whole entries, not all of them
    kTable,         // count and all entries; the next offset is missing
    kWhole,         // count, entries and next offset
  };

  // Reads a whole directory at the source's current position. On success the
  // source stands right after the next offset. The entry table is allocated
  // only after the file is known to hold it.
  [[nodiscard]] bool ReadFrom(SourceFile& source);
  // The same at `offset` of the source.
  [[nodiscard]] bool ReadAt(SourceFile& source, std::uint64_t offset);

  // Reads what the file holds of the directory at the source's current
  // position: the count, then as many whole entries as arrive (never more
  // than the count), then the next offset if the table was whole. Entries
  // that did not arrive are left out, and the next offset stays 0 unless
  // read. For readers that use what they find in a cut file.
  [[nodiscard]] Extent ReadAvailable(SourceFile& source);

  // The first entry with `tag`, in table order, or null.
  [[nodiscard]] IfdEntry* FindEntry(std::uint16_t tag) noexcept;
  [[nodiscard]] const IfdEntry* FindEntry(std::uint16_t tag) const noexcept;
  // Index of the first GPS IFD pointer entry (34853), or -1.
  [[nodiscard]] int GpsEntryIndex() const noexcept;
  // The largest value + size (wrapping) of the out-of-line entries other than
  // the MakerNote; 0 when no entry qualifies.
  [[nodiscard]] std::uint32_t DataEnd() const noexcept;

  [[nodiscard]] std::uint32_t Count() const noexcept {
    return static_cast<std::uint32_t>(entries.size());
  }
  [[nodiscard]] std::uint64_t TableSize() const noexcept { return IfdTableSize(Count()); }

  // Writes count (low 16 bits), entries and next offset at the output's
  // current position.
  [[nodiscard]] bool WriteTo(OutputFile& output) const;

  std::vector<IfdEntry> entries;
  std::uint32_t nextOffset = 0;
};

}  // namespace mendora
