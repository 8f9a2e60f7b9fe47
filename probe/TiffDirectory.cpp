/*
 * Reads a TIFF directory front to back (count, entries, next offset) and answers tag lookups from
 * the entries kept in memory, so Read has to come before a lookup can find anything.
 */
#include "probe/TiffDirectory.h"

#include <algorithm>
#include <array>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"

namespace mendora {

bool TiffDirectory::Read(SourceFile& file) {
  std::array<std::uint8_t, 2> count{};
  if (!file.ReadExact(count.data(), count.size())) return false;
  if (byteSwap_) std::reverse(count.begin(), count.end());
  entryCount_ = LoadU16(count.data());

  // Entries are always created unswapped: only "II" files reach this reader.
  entries_.assign(entryCount_, TiffIFD(false));
  // Set before the entries are read, so that after a short read FindEntry still searches those
  // that arrived.
  entriesCreated_ = true;
  for (TiffIFD& entry : entries_) {
    if (!entry.Read(file)) return false;
  }

  std::array<std::uint8_t, 4> next{};
  if (!file.ReadExact(next.data(), next.size())) return false;
  if (byteSwap_) std::reverse(next.begin(), next.end());
  nextOffset_ = LoadU32(next.data());
  return true;
}

const TiffIFD* TiffDirectory::FindEntry(std::uint16_t tag) const noexcept {
  if (!entriesCreated_) return nullptr;
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [tag](const TiffIFD& entry) { return entry.Tag() == tag; });
  // The pointer goes into entries_, so another Read invalidates it.
  return it == entries_.end() ? nullptr : &*it;
}

}  // namespace mendora
