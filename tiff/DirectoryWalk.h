#pragma once
// The one walk of a file's known directories: IFD0 at offset 8, the SubIFDs
// that IFD0's tag 330 lists, the Exif IFD with its MakerNote and
// interoperability IFD, the GPS IFD, the private data's directory with its
// raw-image IFD, and IFD1 (IFD0's next offset), in that order. It reads each
// directory whole through IfdBlock, keeps a record of the directories and
// JPEGs it has seen, and tells a DirectoryVisitor what it found, with the
// ranges of each directory's out-of-line values (strips come from Pieces);
// what is wrong with the file is the visitor's to decide. Values and strips
// are handed over, not recorded: a hostile directory may name tens of
// thousands of them, and the record stays small whatever the file says. Two visitors use it: the check's damage
// finder (probe/FileCheck.cpp) and the read-back of a repaired copy
// (rebuild/RepairCheck.cpp).
//
// A hostile file may point a directory into itself, at an earlier one, or
// into the middle of one: every directory read is recorded with its byte
// range, and one whose range overlaps a range already recorded is refused
// unread by the visitor. That one test ends loops, second pointers to a
// directory and overlapping directories alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tiff/IfdBlock.h"

namespace mendora {

class SourceFile;

// A ZEF holds about ten directories; 64 leaves room for files with more
// SubIFDs and still bounds the walk of a hostile file.
inline constexpr std::size_t kMaxWalkedDirectories = 64;
// SubIFD lists and strip offsets and counts are read as arrays; no camera
// file has more than a few hundred strips.
inline constexpr std::uint32_t kMaxArrayValues = 65536;

enum class WalkedDirectory : int {
  kIfd0,
  kSubIfd,       // each of IFD0's SubIFDs (tag 330)
  kExif,         // IFD0's tag 34665
  kMakerNote,    // the directory of the Exif IFD's MakerNote (37500)
  kInterop,      // the Exif IFD's tag 40965
  kGps,          // IFD0's tag 34853
  kPrivateData,  // the directory at IFD0's DNGPrivateData (50740)
  kRawIfd,       // the private directory's tag 29248, 6 bytes on
  kIfd1,         // IFD0's next offset
};

// What a recorded byte range holds.
enum class RangeKind : int {
  kDirectory,  // a directory's table: count, entries, next offset
  kValue,      // an entry's values that do not fit in the entry
  kStrip,      // one strip (or tile) named by an offsets and a counts entry
  kJpeg,       // the JPEG named by 513/514: IFD0's preview, IFD1's thumbnail
};

struct ByteRange {
  RangeKind kind = RangeKind::kDirectory;
  WalkedDirectory directory = WalkedDirectory::kIfd0;  // the directory it belongs to
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  // For kValue: the entry's tag, and whether the repair takes the entry as
  // out of line (IsOutOfLine: it moves such values with their block).
  std::uint16_t tag = 0;
  bool movedByRepair = false;
  // For kValue: its entry's index in the directory; for kStrip: its index in
  // its entries.
  std::uint32_t index = 0;

  [[nodiscard]] bool Overlaps(std::uint64_t start, std::uint64_t size) const noexcept {
    return start < offset + length && offset < start + size;
  }
};

// The values of a SHORT or LONG entry (a SubIFD list, strip offsets or
// counts): from the entry itself when they fit in it, else read from the
// file. None for other types, for more than kMaxArrayValues values and for
// values the file does not hold; an empty list for a count of 0.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> ReadShortOrLongArray(SourceFile& file,
                                                                             const IfdEntry& entry);

class DirectoryVisitor {
 public:
  virtual ~DirectoryVisitor() = default;
  // `directory` was read whole at `offset`; `values` are the ranges of its
  // out-of-line values, by the true size of their type (type::ValueSize).
  virtual void Read(WalkedDirectory which, std::uint64_t offset, const IfdBlock& directory,
                    const std::vector<ByteRange>& values) = 0;
  // The directory at `offset` does not lie whole inside the file.
  virtual void PastEnd(WalkedDirectory which, std::uint64_t offset) = 0;
  // The directory at `offset` was refused: it overlaps a directory met
  // before, or the walk has met kMaxWalkedDirectories already.
  virtual void Refused(WalkedDirectory, std::uint64_t) {}
};

// Where the walk finds what a pointer names.
struct WalkPlan {
  // Bytes between the MakerNote entry's value and the MakerNote's directory:
  // its 12-byte header in a camera's file; none in a repaired copy, whose
  // entry names the directory itself.
  std::uint32_t makerNoteDirectoryOffset = kMakerNoteHeaderSize;
  // The SubIFDs: every offset that tag 330 lists (as SHORT or LONG values),
  // or, as the probe and the repair take it, the one directory at the
  // entry's value field whatever its type and count say.
  bool subIfdFromValueField = false;
};

class DirectoryWalk {
 public:
  DirectoryWalk(SourceFile& file, WalkPlan plan) : file_(file), plan_(plan) {}

  // Walks the directories in the order above, telling `visitor` about each
  // one a pointer names. A pointer of 0 names nothing; a directory that is
  // not read whole leads nowhere.
  void Run(DirectoryVisitor& visitor);

  // Every strip (or tile) that `directory`'s `offsetsTag` and `countsTag`
  // name, in order, recorded: as many as both lists hold. None when either
  // entry is missing or its values cannot be read (ReadShortOrLongArray).
  [[nodiscard]] std::optional<std::vector<ByteRange>> Pieces(WalkedDirectory which,
                                                             const IfdBlock& directory,
                                                             std::uint16_t offsetsTag,
                                                             std::uint16_t countsTag);
  // The JPEG that `directory`'s 513/514 name, recorded; none when it names
  // none (either entry missing).
  [[nodiscard]] std::optional<ByteRange> Jpeg(WalkedDirectory which, const IfdBlock& directory);

  // The record: every directory and JPEG seen so far, in the order met (at
  // most kMaxWalkedDirectories directories, and a JPEG a directory).
  [[nodiscard]] const std::vector<ByteRange>& Seen() const noexcept { return seen_; }
  [[nodiscard]] SourceFile& File() noexcept { return file_; }

 private:
  // Reads and reports the directory at `offset`; the block when read whole
  // and not refused.
  std::optional<IfdBlock> Visit(DirectoryVisitor& visitor, WalkedDirectory which,
                                std::uint64_t offset);
  [[nodiscard]] bool OverlapsADirectory(std::uint64_t offset, std::uint64_t length) const noexcept;

  SourceFile& file_;
  WalkPlan plan_;
  std::vector<ByteRange> seen_;
  // The directories read so far, for the overlap guard.
  std::vector<ByteRange> directories_;
};

}  // namespace mendora
