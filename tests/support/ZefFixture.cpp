/*
 * Builds a complete test file in two passes over the same entry lists. The first pass starts with
 * every offset at zero: directories are measured by laying them without a builder, and a cursor
 * walks through the file giving each block its position. This works because offsets sit in inline
 * value fields and never change a size. The second pass makes the lists again with the planned
 * offsets, writes them through one TiffBuilder and copies the positions to the result. A function
 * that makes entries must therefore give the same number of entries and data bytes in both passes.
 */
#include "tests/support/ZefFixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "io/LittleEndian.h"

namespace mendora::test {
namespace {

// One directory entry while a fixture is laid out: either its value is given
// (inline, or an offset that is not ours to lay), or it carries data that is
// placed inline when it fits in 4 bytes and after the table otherwise.
struct DirEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  // Counted in units of type, not in bytes: one rational is count 1 with 8 bytes of data.
  std::uint32_t count = 0;
  std::uint32_t value = 0;
  std::vector<std::uint8_t> data;
};

DirEntry Value(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
  return {tag, type, count, value, {}};
}
DirEntry Long(std::uint16_t tag, std::uint32_t v) { return Value(tag, kLong, 1, v); }
// The 32-bit store puts the low half first, so the 16-bit value fills the first two bytes of the
// field, where an inline SHORT is read.
DirEntry Short(std::uint16_t tag, std::uint16_t v) { return Value(tag, kShort, 1, v); }
DirEntry WithData(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                  std::vector<std::uint8_t> data) {
  return {tag, type, count, 0, std::move(data)};
}
DirEntry Ascii(std::uint16_t tag, const std::string& s) {
  std::vector<std::uint8_t> d(s.begin(), s.end());
  // The NUL is part of the count: "TW-100" gives 7 and goes after the table, while three
  // characters or fewer stay inline.
  d.push_back(0);
  const auto n = static_cast<std::uint32_t>(d.size());
  return WithData(tag, kAscii, n, std::move(d));
}
std::vector<std::uint8_t> Longs(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> d(values.size() * 4);
  std::size_t i = 0;
  for (std::uint32_t v : values) StoreU32(d.data() + 4 * i++, v);
  return d;
}
DirEntry Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
  return WithData(tag, kRational, 1, Longs({num, den}));
}
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(first + i);
  return d;
}

std::uint32_t Align2(std::uint32_t v) { return v + (v & 1u); }

// Used before a directory is laid, so a dropped entry loses both its table row and its data, and
// what follows moves up.
void Omit(std::vector<DirEntry>& entries, const std::vector<std::uint16_t>& tags) {
  std::erase_if(entries, [&](const DirEntry& e) {
    return std::find(tags.begin(), tags.end(), e.tag) != tags.end();
  });
}

// Lays a directory whose table starts at `tableOffset`; its out-of-line data
// follows the table in entry order. Returns the end of the directory's data
// (the end of its table when nothing is out of line). `valueOffsets` receives
// (tag, offset) of every laid value.
std::uint32_t LayDirectory(TiffBuilder* b, std::uint32_t tableOffset, std::vector<DirEntry> entries,
                           std::uint32_t next,
                           std::vector<std::pair<std::uint16_t, std::uint32_t>>* valueOffsets = nullptr) {
  const auto n = static_cast<std::uint32_t>(entries.size());
  // Positions count from the start of the file, and a null b turns the same walk into a
  // measurement. For the default IFD0, 17 entries at 8 put the data at 218; Make takes 9 bytes,
  // Model 7, the two resolutions 16, Software 14, DateTime 20 and PrintIM 96, which ends at 380.
  std::uint32_t cursor = tableOffset + IfdSize(n);
  std::vector<Entry> table;
  for (DirEntry& e : entries) {
    Entry out{e.tag, e.type, e.count, e.value};
    if (!e.data.empty() && e.data.size() <= 4) {
      std::uint8_t field[4] = {0, 0, 0, 0};
      std::memcpy(field, e.data.data(), e.data.size());
      // Loading the padded bytes as a little-endian number lets Ifd store them back in the same
      // order: 'N', 0 becomes 0x4E.
      out.value = LoadU32(field);
    } else if (!e.data.empty()) {
      out.value = cursor;
      if (b) b->Bytes(cursor, e.data);
      if (valueOffsets) valueOffsets->emplace_back(e.tag, cursor);
      cursor += static_cast<std::uint32_t>(e.data.size());
    }
    table.push_back(out);
  }
  // The table goes last because its offsets are known only after the loop. Entries keep the order
  // given; nothing sorts them by tag.
  if (b) b->Ifd(tableOffset, table, next);
  return cursor;
}

std::uint32_t EntryIndex(const std::vector<DirEntry>& entries, std::uint16_t tag) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].tag == tag) return static_cast<std::uint32_t>(i);
  }
  // This is also the index of the first entry, so the result has a meaning only when the tag is
  // present.
  return 0;
}

constexpr std::uint8_t kMakerNoteHeader[12] = {'T', 'W', 'M', 'N', 0, 1, 'I', 'I', 0x2A, 0, 0, 0};
constexpr std::uint8_t kRawPrefix[6] = {'T', 'W', 'R', 'A', 'W', 0};

// Planned positions and sizes. A block offset of zero marks a block that was not laid, which is
// unambiguous because the header occupies offset 0.
struct Offsets {
  std::uint32_t subIfd = 0, exif = 0, makerNote = 0, makerNoteSize = 0, gps = 0, interop = 0,
                ifd1 = 0, thumbnail = 0, thumbnailLength = 0, privateData = 0, privateSize = 0,
                rawIfd = 0, preview = 0, previewLength = 0, rawData = 0;
};

std::vector<DirEntry> Ifd0Entries(const ZefRecipe& s, const Offsets& o) {
  std::vector<DirEntry> e = {
      Long(254, 1),
      Short(259, 6),
      Ascii(271, s.make),
      Ascii(272, s.model),
      Short(274, 1),
      Rational(282, 300, 1),
      Rational(283, 300, 1),
      Short(296, 2),
      Ascii(305, s.software),
      Ascii(306, s.dateTime),
      Long(330, o.subIfd),
      Long(513, o.preview),
      Long(514, o.previewLength),
      Long(34665, o.exif),
  };
  if (s.gps == GpsMode::kPresent) e.push_back(Long(34853, o.gps));
  if (s.gps == GpsMode::kEmptyEntry) e.push_back(Value(34853, kLong, 0, 0x0BADF00D));
  // PrintIM is the last value laid after the table, so its data ends IFD0's data.
  e.push_back(WithData(50341, kUndefined, s.printImLength, Pattern(s.printImLength, 0x40)));
  // Count and value describe the whole private block, laid separately: its directory, the prefix,
  // the raw IFD and any padding.
  e.push_back(Value(50740, kByte, o.privateSize, o.privateData));
  Omit(e, s.omitIfd0Tags);
  return e;
}

// The MakerNote entry holds only the size and offset of a block laid elsewhere, so the Exif
// block's own size leaves it out: by default 78 bytes of table and 36 of data make 114.
std::vector<DirEntry> ExifEntries(const ZefRecipe& s, const Offsets& o) {
  std::vector<DirEntry> e = {
      Rational(33434, 1, 250),
      Rational(33437, 28, 10),
      Short(34855, 400),
      Ascii(36867, "2026:12:15 10:00:00"),
      Value(37500, kUndefined, o.makerNoteSize, o.makerNote),
      Long(40965, o.interop),
  };
  if (s.exifExtraLength) e.push_back(WithData(0xA420, kUndefined, s.exifExtraLength, Pattern(s.exifExtraLength, 0x20)));
  Omit(e, s.omitExifTags);
  return e;
}

std::vector<DirEntry> MakerNoteEntries(const ZefRecipe& s, const Offsets& o) {
  std::vector<std::uint8_t> styleName(16, 0);
  // Nine characters without the NUL; the vector's zeros end the string and fill it to 16.
  std::memcpy(styleName.data(), "Landscape", 9);
  std::vector<DirEntry> e = {
      Short(0x0001, 7),
      // Sizeless type: never moved, so it keeps naming this absolute offset.
      Value(0x0100, kSShort, 10, o.makerNote),
      WithData(0x2014, kUndefined, 8, Pattern(8, 0x14)),
      WithData(0x202F, kUndefined, 6, Pattern(6, 0x2F)),
      Long(0xB001, s.modelCode),
      WithData(0xB020, kAscii, 16, styleName),
      Long(0xB029, s.styleIndex),
      WithData(0xB02A, kUndefined, 8, Pattern(8, 0xA0)),
      WithData(0xB02B, kLong, 2, Longs({s.rawImageLength, s.rawImageWidth})),
      WithData(0xB02C, kLong, 2, Longs({1, 2})),
      WithData(0xB04C, kLong, 2, Longs({3, 4})),
  };
  if (s.makerNoteExtraLength) {
    e.push_back(WithData(0x0E00, kUndefined, s.makerNoteExtraLength, Pattern(s.makerNoteExtraLength, 0x0E)));
  }
  Omit(e, s.omitMakerNoteTags);
  return e;
}

std::vector<DirEntry> GpsEntries() {
  return {
      WithData(0, kByte, 4, {2, 3, 0, 0}),
      WithData(1, kAscii, 2, {'N', 0}),
      WithData(2, kRational, 3, Longs({35, 1, 40, 1, 1234, 100})),
      WithData(3, kAscii, 2, {'E', 0}),
      WithData(4, kRational, 3, Longs({139, 1, 45, 1, 5678, 100})),
  };
}

std::vector<DirEntry> InteropEntries(std::uint32_t k) {
  std::vector<DirEntry> all = {
      WithData(1, kAscii, 4, {'R', '9', '8', 0}),
      WithData(2, kUndefined, 4, {'0', '1', '0', '0'}),
      Short(0x1001, 160),
      Short(0x1002, 120),
  };
  // Asking for more than four gives four. Each value fits inline, so the block is its table alone.
  all.resize(std::min<std::size_t>(k, all.size()));
  return all;
}

std::vector<DirEntry> Ifd1Entries(const ZefRecipe& s, const Offsets& o, std::uint32_t count) {
  std::vector<DirEntry> e = {
      Long(254, 1),
      Short(259, 6),
      Rational(282, 72, 1),
      Rational(283, 72, 1),
      Short(296, 2),
      Long(513, o.thumbnail),
      Long(514, o.thumbnailLength),
  };
  // Fillers bring the directory up to count: for 17, tags 0xC100 to 0xC109 follow the seven real
  // entries. Omit runs afterwards, so an omitted tag makes the directory shorter.
  for (std::uint16_t tag = 0xC100; e.size() < count; ++tag) e.push_back(Long(tag, 0));
  Omit(e, s.omitIfd1Tags);
  return e;
}

std::vector<DirEntry> RawIfdEntries(const ZefRecipe& s, const Offsets& o) {
  std::vector<DirEntry> e = {
      Long(254, 0),
      Long(256, s.rawImageWidth),
      Long(257, s.rawImageLength),
      Short(258, 14),
      Short(259, 1),
      Short(262, 32803),
      Long(273, o.rawData),
      Short(277, 1),
      Long(278, s.rawImageLength),
      Long(279, s.rawDataLength),
      WithData(33421, kShort, 2, {2, 0, 2, 0}),
  };
  if (s.cfaPattern) e.push_back(WithData(33422, kByte, 4, {0, 1, 1, 2}));
  Omit(e, s.omitRawIfdTags);
  // Here the padding follows Omit, so the directory has exactly rawIfdEntries entries: 12 and 23
  // fillers for the default 35. A number below the real entries makes the resize drop some from
  // the end. All values are inline, which is why BuildZef can size this directory with IfdSize
  // alone.
  for (std::uint16_t tag = 0xC000; e.size() < s.rawIfdEntries; ++tag) e.push_back(Long(tag, 0));
  e.resize(s.rawIfdEntries);
  return e;
}

std::uint32_t BlockSize(Block block, const ZefRecipe& s, const Offsets& o, std::uint32_t ifd1Count) {
  switch (block) {
    case Block::kExif: return LayDirectory(nullptr, 0, ExifEntries(s, o), 0);
    // Starting at 12 leaves room for the MakerNote header, so the returned end is the size of the
    // whole block: by default 12 + 138 + 62 = 212.
    case Block::kMakerNote: return LayDirectory(nullptr, 12, MakerNoteEntries(s, o), 0);
    case Block::kGps: return LayDirectory(nullptr, 0, GpsEntries(), 0);
    case Block::kInterop: return IfdSize(static_cast<std::uint32_t>(InteropEntries(s.interopEntries).size()));
    case Block::kIfd1: return LayDirectory(nullptr, 0, Ifd1Entries(s, o, ifd1Count), 0);
  }
  return 0;
}

}  // namespace

std::uint32_t ZefFile::makerNoteValueOffset(std::uint16_t tag) const {
  for (const auto& [t, offset] : makerNoteValues) {
    if (t == tag) return offset;
  }
  // Reached for an inline value such as 0xB001 too, since only values placed after the table are
  // recorded.
  throw std::out_of_range("no laid MakerNote value for that tag");
}

ZefFile BuildZef(const ZefRecipe& s) {
  ZefFile f;
  Offsets o;
  const std::uint32_t ifd1Count = s.ifd1Damage == Ifd1Damage::kSeventeenEntries ? 17 : 7;
  const bool ifd1Laid =
      s.ifd1Damage == Ifd1Damage::kNone || s.ifd1Damage == Ifd1Damage::kSeventeenEntries;

  // Pass 1: sizes do not depend on offsets, so plan every position first.
  const std::uint32_t ifd0Entries = static_cast<std::uint32_t>(Ifd0Entries(s, o).size());
  const std::uint32_t printImEnd = LayDirectory(nullptr, 8, Ifd0Entries(s, o), 0);
  // A sound file has no junk, so its first block follows PrintIM directly, at 380 by default; 200
  // bytes of junk move it to 580.
  std::uint32_t cursor = Align2(printImEnd + (s.sound ? 0 : s.junkLength));
  for (Block block : s.order) {
    if (block == Block::kGps && s.gps != GpsMode::kPresent) continue;
    if (block == Block::kIfd1 && !ifd1Laid) continue;
    const std::uint32_t size = BlockSize(block, s, o, ifd1Count);
    switch (block) {
      case Block::kExif: o.exif = cursor; break;
      case Block::kMakerNote: o.makerNote = cursor; o.makerNoteSize = size; break;
      case Block::kGps: o.gps = cursor; break;
      case Block::kInterop: o.interop = cursor; break;
      case Block::kIfd1: o.ifd1 = cursor; break;
    }
    cursor = Align2(cursor + size);
  }
  std::uint32_t garbageOffset = 0;
  if (s.ifd1Damage == Ifd1Damage::kGarbage) {
    garbageOffset = cursor;
    cursor += 16;
  }
  const std::uint32_t areaOffset = cursor;
  o.thumbnail = s.thumbnailOffsetOverride ? s.thumbnailOffsetOverride : areaOffset;
  o.thumbnailLength = s.thumbnailLength;
  cursor = Align2(areaOffset + s.thumbnailLength);
  o.privateData = cursor;
  const std::uint32_t prefixOffset = o.privateData + IfdSize(2);
  o.rawIfd = prefixOffset + 6;
  cursor = Align2(o.rawIfd + IfdSize(s.rawIfdEntries));
  o.preview = s.preview.empty() ? 0 : cursor;
  o.previewLength = static_cast<std::uint32_t>(s.preview.size());
  // Taken before the preview is added, so the private block ends where the preview starts, or the
  // raw data when there is no preview.
  o.privateSize = cursor - o.privateData;
  cursor = Align2(cursor + o.previewLength);
  o.rawData = cursor;
  // In a damaged file SubIFDs names the end of the PrintIM data, where the junk begins, instead of
  // the raw IFD.
  o.subIfd = s.sound ? o.rawIfd : printImEnd;

  // Pass 2: write everything with the planned values.
  TiffBuilder b;
  std::uint32_t ifd1Pointer = o.ifd1;
  if (s.ifd1Damage == Ifd1Damage::kGarbage) ifd1Pointer = garbageOffset;
  if (s.ifd1Damage == Ifd1Damage::kZeroOffset) ifd1Pointer = 0;
  if (s.ifd1Damage == Ifd1Damage::kPastEnd) ifd1Pointer = o.rawData + s.rawDataLength + 4096;

  const auto ifd0 = Ifd0Entries(s, o);
  LayDirectory(&b, 8, ifd0, ifd1Pointer);
  if (!s.sound) b.Junk(printImEnd, s.junkLength, 7);
  if (o.exif) LayDirectory(&b, o.exif, ExifEntries(s, o), 0);
  if (o.makerNote) {
    b.Bytes(o.makerNote, std::span<const std::uint8_t>(kMakerNoteHeader, 12));
    LayDirectory(&b, o.makerNote + 12, MakerNoteEntries(s, o), 0, &f.makerNoteValues);
  }
  if (o.gps) LayDirectory(&b, o.gps, GpsEntries(), 0);
  if (o.interop) LayDirectory(&b, o.interop, InteropEntries(s.interopEntries), 0);
  if (ifd1Laid) LayDirectory(&b, o.ifd1, Ifd1Entries(s, o, ifd1Count), 0);
  if (garbageOffset) b.Fill(garbageOffset, 16, 0xEE);
  b.Junk(areaOffset, s.thumbnailLength, 11);
  // 0x7240 names the prefix, not the raw IFD, which starts 6 bytes later. Both values are inline,
  // so the directory fills exactly the 30 bytes planned for it.
  LayDirectory(&b, o.privateData, {Long(0x0001, 1), Long(0x7240, prefixOffset)}, 0);
  b.Bytes(prefixOffset, std::span<const std::uint8_t>(kRawPrefix, 6));
  LayDirectory(&b, o.rawIfd, RawIfdEntries(s, o), 0);
  if (!s.preview.empty()) b.Bytes(o.preview, s.preview);
  b.Junk(o.rawData, s.rawDataLength, 13);

  f.bytes = b.Build();
  f.ifd0Entries = ifd0Entries;
  f.gpsEntryIndex = EntryIndex(ifd0, 34853);
  f.printImCount = s.printImLength;
  // Works back from the end of IFD0's data, where PrintIM lies last: 380 - 96 = 284 by default.
  f.printImOffset = printImEnd - s.printImLength;
  f.subIfdOffset = o.subIfd;
  f.exifOffset = o.exif;
  f.exifEntries = static_cast<std::uint32_t>(ExifEntries(s, o).size());
  f.exifBlockSize = o.exif ? BlockSize(Block::kExif, s, o, ifd1Count) : 0;
  f.makerNoteOffset = o.makerNote;
  f.makerNoteEntries = static_cast<std::uint32_t>(MakerNoteEntries(s, o).size());
  f.makerNoteBlockSize = o.makerNoteSize;
  f.gpsOffset = o.gps;
  f.gpsEntries = o.gps ? static_cast<std::uint32_t>(GpsEntries().size()) : 0;
  f.gpsBlockSize = o.gps ? BlockSize(Block::kGps, s, o, ifd1Count) : 0;
  f.interopOffset = o.interop;
  f.interopEntries = static_cast<std::uint32_t>(InteropEntries(s.interopEntries).size());
  // This is the pointer as IFD0 holds it, which for some damage kinds is 0 or beyond the end of
  // the file.
  f.ifd1Offset = ifd1Pointer;
  f.ifd1Entries = ifd1Laid ? ifd1Count : 0;
  f.ifd1BlockSize = ifd1Laid ? BlockSize(Block::kIfd1, s, o, ifd1Count) : 0;
  f.thumbnailOffset = o.thumbnail;
  f.thumbnailLength = o.thumbnailLength;
  f.privateDataOffset = o.privateData;
  f.privateRawIfdOffset = o.rawIfd;
  f.previewOffset = o.preview;
  f.previewLength = o.previewLength;
  f.rawDataOffset = o.rawData;
  return f;
}

}  // namespace mendora::test
