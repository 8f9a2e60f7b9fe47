#pragma once
// One TIFF directory as the probe reads it: a u16 entry count N, N 12-byte
// entries (see TiffIFD), then the u32 offset of the next directory.

#include <cstdint>
#include <optional>
#include <vector>

#include "probe/TiffIFD.h"

namespace mendora {

class SourceFile;

class TiffDirectory {
 public:
  TiffDirectory() = default;
  explicit TiffDirectory(bool byteSwap) noexcept : byteSwap_(byteSwap) {}

  // Reads a whole directory from the current position of `file`; never
  // seeks. On a short read it returns false and keeps what it had read: the
  // entries read so far hold their values, the rest hold tag 0, and the next
  // offset stays 0.
  [[nodiscard]] bool Read(SourceFile& file);

  // The first entry whose tag is `tag`, or null (also before any Read).
  [[nodiscard]] const TiffIFD* FindEntry(std::uint16_t tag) const noexcept;

  [[nodiscard]] std::uint32_t EntryCount() const noexcept { return entryCount_; }
  // Empty until the count has been read.
  [[nodiscard]] const std::vector<TiffIFD>& Entries() const noexcept { return entries_; }
  [[nodiscard]] bool HasEntries() const noexcept { return entriesCreated_; }
  [[nodiscard]] std::uint32_t NextOffset() const noexcept { return nextOffset_; }

 private:
  bool byteSwap_ = false;
  // The count field is 16 bits wide, so at most 65,535 entries (about 1.5 MB
  // of TiffIFD objects) are ever created, whatever the file says.
  std::uint32_t entryCount_ = 0;
  bool entriesCreated_ = false;
  std::vector<TiffIFD> entries_;
  std::uint32_t nextOffset_ = 0;
};

}  // namespace mendora
