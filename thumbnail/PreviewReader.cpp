#include <new>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "thumbnail/Thumbnail.h"

namespace mendora {
namespace {

// The preview is named by the directory at offset 8, right after the 8-byte
// header, whatever the header's own directory offset says: that is where the
// camera writes IFD0.
constexpr std::uint64_t kFirstDirectoryOffset = 8;
// Directory entry: tag u16, type u16, count u32, value u32.
constexpr std::uint64_t kEntrySize = 12;
constexpr std::size_t kValueFieldOffset = 8;
constexpr std::uint16_t kTagJpegInterchangeFormat = 513;
constexpr std::uint16_t kTagJpegInterchangeFormatLength = 514;

struct PreviewPlace {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Values of the first 513 and the first 514 entry (0 for a missing one); their
// types and counts do not matter.
[[nodiscard]] PreviewPlace FindPreview(const std::vector<std::uint8_t>& table) {
  PreviewPlace place;
  bool haveOffset = false;
  bool haveLength = false;
  for (std::size_t at = 0; at + kEntrySize <= table.size(); at += kEntrySize) {
    const std::uint16_t tag = LoadU16(table.data() + at);
    const std::uint32_t value = LoadU32(table.data() + at + kValueFieldOffset);
    if (tag == kTagJpegInterchangeFormat && !haveOffset) {
      place.offset = value;
      haveOffset = true;
    } else if (tag == kTagJpegInterchangeFormatLength && !haveLength) {
      place.length = value;
      haveLength = true;
    }
  }
  return place;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadPreviewJpeg(const std::filesystem::path& path) {
  const auto file = SourceFile::Open(path);
  if (!file) return std::nullopt;
  file->Seek(kFirstDirectoryOffset);
  std::uint8_t countField[2];
  if (!file->ReadExact(countField, sizeof countField)) return std::nullopt;
  std::vector<std::uint8_t> table;
  if (!file->ReadBytes(LoadU16(countField) * kEntrySize, table)) return std::nullopt;

  const PreviewPlace place = FindPreview(table);
  if (place.offset == 0 || place.length == 0) return std::nullopt;
  // A preview that runs past the end of the file is refused rather than
  // decoded from whatever part of it is there: its length field is wrong, so
  // its offset is not to be trusted either. Checked before anything is
  // allocated, so a bogus length never sizes a buffer.
  if (!RangeFits(place.offset, place.length, file->Size())) return std::nullopt;
  file->Seek(place.offset);
  std::vector<std::uint8_t> preview;
  try {
    if (!file->ReadBytes(place.length, preview)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return preview;
}

}  // namespace mendora
