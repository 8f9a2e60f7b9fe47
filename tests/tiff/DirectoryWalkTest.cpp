// The walk of a file's known directories: which directories it meets and in
// what order, the one guard that refuses a directory overlapping one met
// before (loops, second pointers, overlaps), the bound on directories, the
// record of ranges; and the shared format knowledge it reads by: the sizes of
// the field types, the reader of SHORT and LONG arrays, the header test.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "io/SourceFile.h"
#include "tiff/DirectoryWalk.h"
#include "tiff/Tags.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using namespace test;

// Checks two views of field type sizes against one table. Types 6, 8, 11, 12 and 13 have a true
// size that the repair does not use, while 0, 14 and 0xFFFF have none in either view.
TEST(FieldTypeTest, SizesAndTheRepairsOneDifference) {
  const struct {
    std::uint16_t type;
    std::optional<std::uint32_t> size;
    // True only in rows that also give a size, which the dereference of row.size in the loop below
    // relies on.
    bool repairSizes;
  } rows[] = {
      {0, std::nullopt, false}, {1, 1u, true},  {2, 1u, true},  {3, 2u, true},   {4, 4u, true},
      {5, 8u, true},            {6, 1u, false}, {7, 1u, true},  {8, 2u, false},  {9, 4u, true},
      {10, 8u, true},           {11, 4u, false}, {12, 8u, false}, {13, 4u, false}, {14, std::nullopt, false},
      {0xFFFF, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(type::ValueSize(row.type), row.size);
    EXPECT_EQ(type::RepairSizes(row.type), row.repairSizes);
    // The repair's size is the true one wherever it has one.
    const auto repairs = ValueByteSize(IfdEntry{1, row.type, 3, 0});
    EXPECT_EQ(repairs.has_value(), row.repairSizes);
    // With a count of 3, type 5 must give 3 * 8 = 24 bytes; a type the repair does not size gives
    // no value at all, not 0.
    if (repairs) {
      EXPECT_EQ(*repairs, 3 * *row.size);
    }
  }
}

// Only a doubled lowercase-sensitive "II" counts as little-endian, followed here by either 0x2A or
// 0x2B. The mixed marks IM and MI must fail, so testing just one of the two letters would not
// pass.
TEST(FieldTypeTest, HeaderTest) {
  const struct {
    const char* bytes;
    bool little;
  } rows[] = {{"II*\0", true}, {"II+\0", true}, {"MM\0*", false}, {"IM*\0", false}, {"MI*\0", false},
              {"ii*\0", false}};
  for (const auto& row : rows) {
    // The trace prints a C string, so it stops at the first zero byte: the "MM\0*" row shows up as
    // MM.
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(IsLittleEndianTiff(reinterpret_cast<const std::uint8_t*>(row.bytes)), row.little);
  }
}

TEST(ShortOrLongArrayTest, ReadsInlineAndOutOfLineValues) {
  TempDir dir;
  // Three LONGs stand at 0x40 and three SHORTs at 0x50 in a file padded to 0x60 bytes. The "past
  // the end" row starts inside the file at 0x58, but its 12 bytes would end at 0x64.
  TiffBuilder()
      .U32(0x40, 0x11111111).U32(0x44, 0x22222222).U32(0x48, 0x33333333)
      .U16(0x50, 7).U16(0x52, 8).U16(0x54, 9)
      .MinSize(0x60)
      .WriteTo(dir / "f");
  const auto source = SourceFile::Open(dir / "f");
  ASSERT_TRUE(source);
  // Up to four bytes of values sit in the entry itself, low half first: 0x00090008 gives 8, then
  // 9. Three SHORTs need six bytes, so there the last field of the entry is an offset into the
  // file.
  const struct {
    const char* name;
    IfdEntry entry;
    // An entry with count 0 yields an empty vector, while unreadable, oversized or wrongly typed
    // arrays yield nullopt; the comparison tells the two apart.
    std::optional<std::vector<std::uint32_t>> values;
  } rows[] = {
      {"one LONG in the entry", {1, kLong, 1, 0x12345678}, std::vector<std::uint32_t>{0x12345678}},
      {"two SHORTs in the entry", {1, kShort, 2, 0x00090008}, std::vector<std::uint32_t>{8, 9}},
      {"three LONGs in the file", {1, kLong, 3, 0x40},
       std::vector<std::uint32_t>{0x11111111, 0x22222222, 0x33333333}},
      {"three SHORTs in the file", {1, kShort, 3, 0x50}, std::vector<std::uint32_t>{7, 8, 9}},
      {"no values", {1, kLong, 0, 0x40}, std::vector<std::uint32_t>{}},
      {"past the end", {1, kLong, 3, 0x58}, std::nullopt},
      {"far past the end", {1, kLong, 2, 0xFFFFFFF0u}, std::nullopt},
      {"too many", {1, kShort, kMaxArrayValues + 1, 0x40}, std::nullopt},
      {"RATIONAL", {1, kRational, 1, 0x40}, std::nullopt},
      {"SSHORT", {1, kSShort, 1, 0x40}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadShortOrLongArray(*source, row.entry), row.values);
  }
}

// Writes down what the walk tells it, one line a directory.
class Recorder final : public DirectoryVisitor {
 public:
  // The number written is how many of the directory's entries keep their data outside the entry. A
  // LONG pointer with count 1 fits in its entry and adds nothing, but a list of two pointers adds
  // one.
  void Read(WalkedDirectory which, std::uint64_t offset, const IfdBlock&,
            const std::vector<ByteRange>& values) override {
    lines.push_back("read " + Name(which) + " " + std::to_string(offset) + " values " +
                    std::to_string(values.size()));
  }
  // Reported instead of Read when the directory does not fit in the file, so a directory gets one
  // line or the other.
  void PastEnd(WalkedDirectory which, std::uint64_t offset) override {
    lines.push_back("past end " + Name(which) + " " + std::to_string(offset));
  }
  void Refused(WalkedDirectory which, std::uint64_t offset) override {
    lines.push_back("refused " + Name(which) + " " + std::to_string(offset));
  }
  std::vector<std::string> lines;

 private:
  // The enumerator's value is the index into kNames, so the names must stay in the order of
  // WalkedDirectory and cover every value the walk passes.
  static std::string Name(WalkedDirectory which) {
    static const char* const kNames[] = {"IFD0", "SubIFD", "Exif", "MakerNote", "Interop",
                                         "GPS",  "Private", "Raw",  "IFD1"};
    return kNames[static_cast<int>(which)];
  }
};

constexpr std::uint16_t kSub = tag::kSubIfds, kExif = tag::kExifIfd, kGps = tag::kGpsIfd,
                        kPrivate = tag::kDngPrivateData, kNote = tag::kMakerNote,
                        kInterop = tag::kInteropIfd, kRawPointer = tag::kRawIfdPointer;

struct WalkCase {
  const char* name;
  TiffBuilder file;
  std::vector<std::string> lines;
  // The default lets a case leave the plan out; only the MakerNote case that names its directory
  // directly sets one.
  WalkPlan plan = {};
};

// Builds files by hand together with the exact lines Recorder should write. Offsets are
// hexadecimal in the files but decimal in the lines, so 0x24C appears as 588. Under the default
// plan the MakerNote directory starts 12 bytes into its value (0x240 to 0x24C), and the Raw
// directory 6 bytes past its pointer (0x440 to 0x446).
std::vector<WalkCase> WalkCases() {
  // An empty directory takes 6 bytes, so SubIFDs at 256 and 262 touch without overlapping and both
  // are read. The pointer to 268 lands inside the Exif directory, which covers 256 to 285, and is
  // refused. A directory at 511 in a 512-byte file cannot fit, yet its range is still remembered,
  // so later pointers to it are refused and not reported as past the end again.
  return {
      {"every directory, in the walk's order",
       TiffBuilder()
           .Ifd(8, {{kSub, kLong, 1, 0x100}, {kExif, kLong, 1, 0x200}, {kGps, kLong, 1, 0x300},
                    {kPrivate, kByte, 0x40, 0x400}},
                0x500)
           .Ifd(0x100, {{1, kAscii, 3, 0}})
           .Ifd(0x200, {{kNote, kUndefined, 0x40, 0x240}, {kInterop, kLong, 1, 0x2A0}, {2, kAscii, 9, 0x2F0}})
           .Ifd(0x24C, {})
           .Ifd(0x2A0, {})
           .Ifd(0x300, {})
           .Ifd(0x400, {{kRawPointer, kLong, 1, 0x440}})
           .Ifd(0x446, {})
           .Ifd(0x500, {})
           .MinSize(0x600),
       {"read IFD0 8 values 1", "read SubIFD 256 values 0", "read Exif 512 values 2",
        "read MakerNote 588 values 0", "read Interop 672 values 0", "read GPS 768 values 0",
        "read Private 1024 values 0", "read Raw 1094 values 0", "read IFD1 1280 values 0"}},
      {"a MakerNote entry that names its directory itself",
       TiffBuilder()
           .Ifd(8, {{kExif, kLong, 1, 0x200}})
           .Ifd(0x200, {{kNote, kUndefined, 0x40, 0x24C}})
           .Ifd(0x24C, {})
           .MinSize(0x300),
       {"read IFD0 8 values 0", "read Exif 512 values 1", "read MakerNote 588 values 0"},
       WalkPlan{.makerNoteDirectoryOffset = 0}},
      {"pointers of 0 name nothing",
       TiffBuilder()
           .Ifd(8, {{kSub, kLong, 1, 0}, {kExif, kLong, 1, 0}, {kGps, kLong, 1, 0}})
           .MinSize(0x100),
       {"read IFD0 8 values 0"}},
      {"a GPS entry without values names nothing",
       TiffBuilder().Ifd(8, {{kGps, kLong, 0, 0x100}}).Ifd(0x100, {}).MinSize(0x200),
       {"read IFD0 8 values 0"}},
      {"IFD0 cut short leads nowhere",
       TiffBuilder().Ifd(8, {{kSub, kLong, 1, 0x100}}, 0x100).Truncate(20),
       {"past end IFD0 8"}},
      {"a loop back to IFD0",
       TiffBuilder().Ifd(8, {{kSub, kLong, 1, 8}, {kExif, kLong, 1, 0x100}}, 8).Ifd(0x100, {}).MinSize(0x200),
       {"read IFD0 8 values 0", "refused SubIFD 8", "read Exif 256 values 0", "refused IFD1 8"}},
      {"a pointer into the middle of a directory met before",
       TiffBuilder()
           .Ifd(8, {{kExif, kLong, 1, 0x100}}, 0x10C)
           .Ifd(0x100, {{1, kShort, 1, 0}, {2, kShort, 1, 0}})
           .Ifd(0x10C, {})
           .MinSize(0x200),
       {"read IFD0 8 values 0", "read Exif 256 values 0", "refused IFD1 268"}},
      {"a directory met before that runs past the end is refused the second time",
       TiffBuilder().Ifd(8, {{kSub, kLong, 2, 0x20}}, 0x1FF).U32(0x20, 0x1FF).U32(0x24, 0x1FF).MinSize(0x200),
       {"read IFD0 8 values 1", "past end SubIFD 511", "refused SubIFD 511", "refused IFD1 511"}},
      {"two SubIFDs side by side",
       TiffBuilder()
           .Ifd(8, {{kSub, kLong, 2, 0x20}})
           .U32(0x20, 0x100).U32(0x24, 0x100 + IfdSize(0))
           .Ifd(0x100, {}).Ifd(0x100 + IfdSize(0), {})
           .MinSize(0x200),
       {"read IFD0 8 values 1", "read SubIFD 256 values 0", "read SubIFD 262 values 0"}},
  };
}

// Each case gets its own folder, walk and recorder, so nothing met in one case can cause a refusal
// in the next.
TEST(DirectoryWalkTest, MeetsTheKnownDirectoriesOnceEach) {
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.file.WriteTo(dir / "f");
    const auto source = SourceFile::Open(dir / "f");
    ASSERT_TRUE(source);
    DirectoryWalk walk(*source, c.plan);
    Recorder recorder;
    walk.Run(recorder);
    // Comparing whole vectors checks the order and also that no further directory was reported.
    EXPECT_EQ(recorder.lines, c.lines);
  }
}

// The list ends at 0x290, before the first SubIFD at 0x400, and the directories are spaced by
// exactly their own size. Nothing overlaps, so a refusal here can only come from the bound.
TEST(DirectoryWalkTest, ReadsAtMostTheBoundOfDirectories) {
  // 100 SubIFDs side by side, each its own directory.
  constexpr std::uint32_t kCount = 100;
  constexpr std::uint32_t kList = 0x100;
  constexpr std::uint32_t kFirst = 0x400;
  TiffBuilder file;
  file.Ifd(8, {{kSub, kLong, kCount, kList}});
  for (std::uint32_t i = 0; i < kCount; ++i) {
    file.U32(kList + 4 * i, kFirst + IfdSize(0) * i);
    file.Ifd(kFirst + IfdSize(0) * i, {});
  }
  TempDir dir;
  file.MinSize(0x1000).WriteTo(dir / "f");
  const auto source = SourceFile::Open(dir / "f");
  ASSERT_TRUE(source);
  DirectoryWalk walk(*source, {});
  Recorder recorder;
  walk.Run(recorder);
  // One line for IFD0 plus one for each SubIFD: those beyond the bound are still reported, not
  // dropped. This is an assertion because the loops below index into the lines.
  ASSERT_EQ(recorder.lines.size(), 1 + kCount);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  const auto starts = [&](std::size_t i, const char* prefix) {
    return recorder.lines[i].rfind(prefix, 0) == 0;
  };
  // IFD0 counts towards the bound, so one SubIFD fewer than the bound is read. The bound must stay
  // below 101 for this test to see any refusal.
  for (std::size_t i = 0; i < kMaxWalkedDirectories; ++i) EXPECT_TRUE(starts(i, "read ")) << i;
  for (std::size_t i = kMaxWalkedDirectories; i < recorder.lines.size(); ++i) {
    EXPECT_TRUE(starts(i, "refused SubIFD ")) << i;
  }
}

TEST(DirectoryWalkTest, RecordsTheRangesItSees) {
  TempDir dir;
  TiffBuilder()
      .Ifd(8, {{kSub, kLong, 1, 0x100}, {tag::kJpegOffset, kLong, 1, 0x300}, {tag::kJpegLength, kLong, 1, 0x80},
               {2, kAscii, 9, 0x200}, {3, kFloat, 4, 0x210}, {4, kLong, 0x40000001u, 0x220}})
      .Ifd(0x100, {{tag::kStripOffsets, kLong, 2, 0x180}, {tag::kStripByteCounts, kShort, 2, 0x00200010}})
      .U32(0x180, 0x400).U32(0x184, 0x500)
      .MinSize(0x600)
      .WriteTo(dir / "f");
  const auto source = SourceFile::Open(dir / "f");
  ASSERT_TRUE(source);
  DirectoryWalk walk(*source, {});
  // The walk records directories and JPEGs; values and strips are handed to
  // the visitor. Together, in the order met, they are every range above.
  struct Pieces final : DirectoryVisitor {
    // The visitor keeps a reference to the walk that calls it, because it queries the walk from
    // inside Read; the walk must therefore outlive it.
    explicit Pieces(DirectoryWalk& w) : walk(w) {}
    void Read(WalkedDirectory which, std::uint64_t, const IfdBlock& directory,
              const std::vector<ByteRange>& values) override {
      // Relies on the walk recording a directory before it calls Read, so that the last range seen
      // is the current one. Taking it first also puts each directory ahead of its values in the
      // result.
      met.push_back(walk.Seen().back());
      met.insert(met.end(), values.begin(), values.end());
      if (which == WalkedDirectory::kIfd0) {
        if (const auto jpeg = walk.Jpeg(which, directory)) met.push_back(*jpeg);
      }
      // Pairs the two arrays by position. The offsets 0x400 and 0x500 are read from 0x180, and the
      // byte counts come from inside the entry, where 0x00200010 splits into 0x10 and 0x20.
      if (const auto strips =
              walk.Pieces(which, directory, tag::kStripOffsets, tag::kStripByteCounts)) {
        met.insert(met.end(), strips->begin(), strips->end());
      }
    }
    // No directory in this file runs past the end; if one were reported so, its ranges would be
    // absent and the size check below would fail.
    void PastEnd(WalkedDirectory, std::uint64_t) override {}
    DirectoryWalk& walk;
    std::vector<ByteRange> met;
  } visitor(walk);
  walk.Run(visitor);

  const struct {
    RangeKind kind;
    WalkedDirectory directory;
    // Lengths need 64 bits: the LONG entry with count 0x40000001 covers 0x100000004 bytes. It is
    // reported at full length although the file has only 0x600.
    std::uint64_t offset, length;
    std::uint16_t tag;
    bool moved;
    // For values this is the entry's position, so tag 2 has 3 after the three pointer and length
    // entries; for strips it is the position in the strip arrays.
    std::uint32_t index;
  } expected[] = {
      {RangeKind::kDirectory, WalkedDirectory::kIfd0, 8, IfdSize(6), 0, false, 0},
      // A value's index is its entry's in the directory.
      {RangeKind::kValue, WalkedDirectory::kIfd0, 0x200, 9, 2, true, 3},
      {RangeKind::kValue, WalkedDirectory::kIfd0, 0x210, 16, 3, false, 4},  // FLOAT: not the repair's
      // 4 x 0x40000001 bytes: wraps to 4 in the repair's arithmetic, so not moved.
      {RangeKind::kValue, WalkedDirectory::kIfd0, 0x220, 4ull * 0x40000001u, 4, false, 5},
      {RangeKind::kJpeg, WalkedDirectory::kIfd0, 0x300, 0x80, 0, false, 0},
      {RangeKind::kDirectory, WalkedDirectory::kSubIfd, 0x100, IfdSize(2), 0, false, 0},
      {RangeKind::kValue, WalkedDirectory::kSubIfd, 0x180, 8, tag::kStripOffsets, true, 0},
      {RangeKind::kStrip, WalkedDirectory::kSubIfd, 0x400, 0x10, 0, false, 0},
      {RangeKind::kStrip, WalkedDirectory::kSubIfd, 0x500, 0x20, 0, false, 1},
  };
  const std::vector<ByteRange>& seen = visitor.met;
  // Stops the test on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(seen.size(), std::size(expected));
  // Counts three such rows, two directories and one JPEG, so a value or strip that slipped into
  // the walk's own record would show.
  const std::size_t recorded = static_cast<std::size_t>(std::count_if(
      std::begin(expected), std::end(expected),
      [](const auto& e) { return e.kind == RangeKind::kDirectory || e.kind == RangeKind::kJpeg; }));
  EXPECT_EQ(walk.Seen().size(), recorded) << "only directories and JPEGs are recorded";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].kind, expected[i].kind);
    EXPECT_EQ(seen[i].directory, expected[i].directory);
    EXPECT_EQ(seen[i].offset, expected[i].offset);
    EXPECT_EQ(seen[i].length, expected[i].length);
    EXPECT_EQ(seen[i].tag, expected[i].tag);
    EXPECT_EQ(seen[i].movedByRepair, expected[i].moved);
    EXPECT_EQ(seen[i].index, expected[i].index);
  }
}

}  // namespace
}  // namespace mendora
