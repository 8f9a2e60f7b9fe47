/*
 * Follows the pointers of a TIFF-style file from the directory at kIfd0Offset to the directories
 * below it and tells a visitor what became of each one. Run picks the pointers and their order,
 * and Visit guards, records and reads a single directory, handing its block back so that Run can
 * look up the children. Directory ranges go into directories_, which the guard consults, and into
 * seen_, where Jpeg adds its ranges too. Pieces and Jpeg work on a block that has already been
 * read.
 */
#include "tiff/DirectoryWalk.h"

#include <algorithm>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "tiff/Tags.h"

namespace mendora {

// An empty list means a count of zero; none means another type, too many values or bytes that
// cannot be read.
std::optional<std::vector<std::uint32_t>> ReadShortOrLongArray(SourceFile& file,
                                                               const IfdEntry& entry) {
  if (entry.type != type::kShort && entry.type != type::kLong) return std::nullopt;
  if (entry.count > kMaxArrayValues) return std::nullopt;
  std::vector<std::uint32_t> values;
  if (entry.count == 0) return values;
  const std::uint64_t width = *type::ValueSize(entry.type);
  std::vector<std::uint8_t> bytes(kIfdEntrySize - kIfdEntryValueField);
  // Values that fit the entry's value field are stored in it, so the field is turned back into
  // file bytes instead of being used as an offset. Two SHORTs (4 bytes) with a field of 0x00020001
  // give 1, then 2; three SHORTs (6 bytes) are read from the offset.
  if (width * entry.count <= bytes.size()) {
    StoreU32(bytes.data(), entry.value);
  } else {
    file.Seek(entry.value);
    if (!file.ReadBytes(width * entry.count, bytes)) return std::nullopt;
  }
  values.reserve(entry.count);
  for (std::uint32_t i = 0; i < entry.count; ++i) {
    const std::uint8_t* p = bytes.data() + i * width;
    values.push_back(width == type::kShortSize ? LoadU16(p) : LoadU32(p));
  }
  return values;
}

// The order matters: when two pointers lead to the same bytes, the one followed first gets the
// directory and the later one is refused. A child that cannot be read costs only its own children;
// without IFD0 there is nothing to follow.
void DirectoryWalk::Run(DirectoryVisitor& visitor) {
  const std::optional<IfdBlock> ifd0 = Visit(visitor, WalkedDirectory::kIfd0, kIfd0Offset);
  if (!ifd0) return;

  if (const IfdEntry* sub = ifd0->FindEntry(tag::kSubIfds); sub != nullptr && plan_.subIfdFromValueField) {
    (void)Visit(visitor, WalkedDirectory::kSubIfd, sub->value);
  } else if (sub != nullptr) {
    if (const auto offsets = ReadShortOrLongArray(file_, *sub)) {
      for (const std::uint32_t offset : *offsets) (void)Visit(visitor, WalkedDirectory::kSubIfd, offset);
    }
  }
  if (const IfdEntry* exifEntry = ifd0->FindEntry(tag::kExifIfd)) {
    if (const auto exif = Visit(visitor, WalkedDirectory::kExif, exifEntry->value)) {
      // Zero is tested before the addition, because the sum could pass Visit's own test for a zero
      // offset.
      if (const IfdEntry* note = exif->FindEntry(tag::kMakerNote); note != nullptr && note->value != 0) {
        (void)Visit(visitor, WalkedDirectory::kMakerNote,
                    std::uint64_t{note->value} + plan_.makerNoteDirectoryOffset);
      }
      if (const IfdEntry* interop = exif->FindEntry(tag::kInteropIfd)) {
        (void)Visit(visitor, WalkedDirectory::kInterop, interop->value);
      }
    }
  }
  if (const IfdEntry* gps = ifd0->FindEntry(tag::kGpsIfd); gps != nullptr && gps->count != 0) {
    (void)Visit(visitor, WalkedDirectory::kGps, gps->value);
  }
  if (const IfdEntry* priv = ifd0->FindEntry(tag::kDngPrivateData)) {
    if (const auto directory = Visit(visitor, WalkedDirectory::kPrivateData, priv->value)) {
      if (const IfdEntry* raw = directory->FindEntry(tag::kRawIfdPointer); raw != nullptr && raw->value != 0) {
        (void)Visit(visitor, WalkedDirectory::kRawIfd, std::uint64_t{raw->value} + tag::kRawIfdPrefixSize);
      }
    }
  }
  (void)Visit(visitor, WalkedDirectory::kIfd1, ifd0->nextOffset);
}

bool DirectoryWalk::OverlapsADirectory(std::uint64_t offset, std::uint64_t length) const noexcept {
  return std::any_of(directories_.begin(), directories_.end(),
                     [&](const ByteRange& r) { return r.Overlaps(offset, length); });
}

// Gives the block only after visitor.Read; a zero offset means no directory and is skipped without
// a call to the visitor.
std::optional<IfdBlock> DirectoryWalk::Visit(DirectoryVisitor& visitor, WalkedDirectory which,
                                             std::uint64_t offset) {
  if (offset == 0) return std::nullopt;
  if (directories_.size() >= kMaxWalkedDirectories) {
    visitor.Refused(which, offset);
    return std::nullopt;
  }
  // The count alone says how far the directory reaches; the guard decides on
  // that before the table is read. A directory whose count the file does not
  // hold is recorded by the bytes of its count, so that a second pointer to
  // it is refused all the same.
  std::uint8_t countBytes[kIfdCountSize];
  file_.Seek(offset);
  const bool counted = file_.ReadExact(countBytes, sizeof countBytes);
  const std::uint64_t length = counted ? IfdTableSize(LoadU16(countBytes)) : kIfdCountSize;
  if (OverlapsADirectory(offset, length)) {
    visitor.Refused(which, offset);
    return std::nullopt;
  }
  // Recorded before the table is read, so a directory cut short by the end of the file still
  // blocks later pointers and counts towards the limit.
  const ByteRange range{RangeKind::kDirectory, which, offset, length};
  directories_.push_back(range);
  seen_.push_back(range);
  IfdBlock block;
  if (!counted || !block.ReadAt(file_, offset)) {
    visitor.PastEnd(which, offset);
    return std::nullopt;
  }
  std::vector<ByteRange> values;
  for (std::uint32_t i = 0; i < block.Count(); ++i) {
    const IfdEntry& e = block.entries[i];
    const std::optional<std::uint32_t> unit = type::ValueSize(e.type);
    if (!unit) continue;
    // Multiplied in 64 bits: 0x20000000 values of 8 bytes make 2^32, which would wrap to 0 in 32
    // bits and pass for an inline value.
    const std::uint64_t bytes = std::uint64_t{*unit} * e.count;
    if (bytes <= kIfdEntrySize - kIfdEntryValueField) continue;
    ByteRange value{RangeKind::kValue, which, e.value, bytes};
    value.tag = e.tag;
    value.movedByRepair = IsOutOfLine(e);
    value.index = i;
    values.push_back(value);
  }
  visitor.Read(which, offset, block, values);
  return block;
}

// Pairs the two arrays by index and stops at the shorter: three offsets with two counts give two
// pieces. The ranges are neither checked against the file nor added to seen_.
std::optional<std::vector<ByteRange>> DirectoryWalk::Pieces(WalkedDirectory which,
                                                            const IfdBlock& directory,
                                                            std::uint16_t offsetsTag,
                                                            std::uint16_t countsTag) {
  const IfdEntry* offsetsEntry = directory.FindEntry(offsetsTag);
  const IfdEntry* countsEntry = directory.FindEntry(countsTag);
  if (offsetsEntry == nullptr || countsEntry == nullptr) return std::nullopt;
  const auto offsets = ReadShortOrLongArray(file_, *offsetsEntry);
  if (!offsets) return std::nullopt;
  const auto counts = ReadShortOrLongArray(file_, *countsEntry);
  if (!counts) return std::nullopt;
  std::vector<ByteRange> pieces;
  const std::size_t n = std::min(offsets->size(), counts->size());
  pieces.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ByteRange piece{RangeKind::kStrip, which, (*offsets)[i], (*counts)[i]};
    piece.index = static_cast<std::uint32_t>(i);
    pieces.push_back(piece);
  }
  return pieces;
}

// Takes both value fields as they stand, whatever their type or count, zero included. Each
// successful call adds the range to seen_ again.
std::optional<ByteRange> DirectoryWalk::Jpeg(WalkedDirectory which, const IfdBlock& directory) {
  const IfdEntry* offset = directory.FindEntry(tag::kJpegOffset);
  const IfdEntry* length = directory.FindEntry(tag::kJpegLength);
  if (offset == nullptr || length == nullptr) return std::nullopt;
  const ByteRange jpeg{RangeKind::kJpeg, which, offset->value, length->value};
  seen_.push_back(jpeg);
  return jpeg;
}

}  // namespace mendora
