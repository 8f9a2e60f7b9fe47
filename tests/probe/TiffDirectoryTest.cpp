/*
 * Writes tiny TIFF files into a temporary folder, opens them at a chosen offset and checks what
 * TiffDirectory and TiffIFD make of the bytes there. Reading starts wherever the file stands, so a
 * test must seek before it reads. A directory is read as count, entries, next offset, and the
 * truncation cases cut one file along that order to fix what a failed read leaves behind. The swap
 * flag given to a constructor covers only the fields that object reads itself.
 */
#include <gtest/gtest.h>

#include "io/SourceFile.h"
#include "probe/TiffDirectory.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::Entry;
using test::TempDir;
using test::TiffBuilder;

// A null file is recorded as a failure with EXPECT because gtest's ASSERT macros cannot be used in
// a function that returns a value.
std::unique_ptr<SourceFile> OpenAt(const std::filesystem::path& path, std::uint64_t offset) {
  auto file = SourceFile::Open(path);
  EXPECT_NE(file, nullptr);
  if (file) file->Seek(offset);
  return file;
}

TEST(TiffDirectoryTest, FreshDirectoryFindsNothing) {
  TiffDirectory directory;
  EXPECT_FALSE(directory.HasEntries());
  // Tag 0 is the risky lookup, since an entry that was never filled also reports tag 0.
  EXPECT_EQ(directory.FindEntry(0), nullptr) << "tag 0 must not match a never-read directory";
  EXPECT_EQ(directory.NextOffset(), 0u);
}

TEST(TiffDirectoryTest, ReadsFromTheCurrentPositionWithoutSeeking) {
  TempDir dir;
  // A decoy directory at 8 and the real one at 100: the reader must take the
  // one under the current position.
  TiffBuilder()
      .Ifd(8, {{1, test::kShort, 1, 11}}, 0x1111)
      .Ifd(100, {{2, test::kLong, 7, 0xDEADBEEF}, {3, test::kAscii, 2, 0x4142}}, 0x2222)
      .WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 100);
  TiffDirectory directory;
  ASSERT_TRUE(directory.Read(*file));
  // Two entries take 2 + 2 * 12 + 4 = 30 bytes, so the position ends at 130: the next offset is
  // consumed but not followed.
  EXPECT_EQ(file->Tell(), 100u + test::IfdSize(2));
  ASSERT_EQ(directory.EntryCount(), 2u);
  EXPECT_EQ(directory.Entries()[0].Tag(), 2);
  EXPECT_EQ(directory.Entries()[0].Type(), test::kLong);
  EXPECT_EQ(directory.Entries()[0].Count(), 7u);
  EXPECT_EQ(directory.Entries()[0].Value(), 0xDEADBEEFu);
  EXPECT_EQ(directory.NextOffset(), 0x2222u);
  // Tag 1 exists only in the decoy, so a match would mean the reader had gone to 8.
  EXPECT_EQ(directory.FindEntry(1), nullptr);
}

TEST(TiffDirectoryTest, ZeroEntriesReadTheNextOffsetRightAfterTheCount) {
  TempDir dir;
  TiffBuilder().Ifd(8, {}, 0x12345678).WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 8);
  TiffDirectory directory;
  ASSERT_TRUE(directory.Read(*file));
  // True here although the count is 0: HasEntries tells that a count was read, not that there is
  // an entry.
  EXPECT_TRUE(directory.HasEntries());
  EXPECT_EQ(directory.EntryCount(), 0u);
  EXPECT_EQ(directory.NextOffset(), 0x12345678u);
  for (const std::uint16_t tag : std::initializer_list<std::uint16_t>{0, 254, 330, 34665}) EXPECT_EQ(directory.FindEntry(tag), nullptr);
}

TEST(TiffDirectoryTest, DuplicateTagsFindTheFirst) {
  TempDir dir;
  TiffBuilder()
      .Ifd(8, {{5, test::kLong, 1, 100}, {330, test::kLong, 1, 200}, {330, test::kLong, 1, 300}})
      .WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 8);
  TiffDirectory directory;
  ASSERT_TRUE(directory.Read(*file));
  ASSERT_NE(directory.FindEntry(330), nullptr);
  // 300 would mean that the later duplicate had won.
  EXPECT_EQ(directory.FindEntry(330)->Value(), 200u);
}

TEST(TiffDirectoryTest, EntriesAreReturnedAsStored) {
  TempDir dir;
  // A SubIFD entry with two offsets: the value field points at the list,
  // and the reader hands it back unchanged.
  TiffBuilder().Ifd(8, {{330, test::kLong, 2, 0x400}}).U32(0x400, 0x1000).WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 8);
  TiffDirectory directory;
  ASSERT_TRUE(directory.Read(*file));
  ASSERT_NE(directory.FindEntry(330), nullptr);
  EXPECT_EQ(directory.FindEntry(330)->Count(), 2u);
  // Following the pointer would give 0x1000, the number stored at 0x400.
  EXPECT_EQ(directory.FindEntry(330)->Value(), 0x400u);
}

// Where a file of a three-entry directory at offset 8 is cut, and what the
// partial directory then holds.
struct TruncationCase {
  const char* name;
  // File length in bytes after the cut, so the last byte kept is at size - 1.
  std::uint32_t size;
  bool countRead;
  // Entries whose 12 bytes all survive: (size - 10) / 12 rounded down, so 45 gives 2 and 46 gives
  // 3.
  std::uint32_t entriesWithValues;
};

class TiffDirectoryTruncationTest : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(TiffDirectoryTruncationTest, ShortReadKeepsWhatWasRead) {
  const TruncationCase& c = GetParam();
  TempDir dir;
  TiffBuilder()
      .Ifd(8, {{11, test::kLong, 1, 111}, {22, test::kLong, 1, 222}, {33, test::kLong, 1, 333}},
           0x9999)
      .Truncate(c.size)
      .WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 8);
  TiffDirectory directory;
  EXPECT_FALSE(directory.Read(*file));
  // Holds even at size 49, where three of the four bytes are present: a partial next offset is not
  // exposed.
  EXPECT_EQ(directory.NextOffset(), 0u);
  EXPECT_EQ(directory.HasEntries(), c.countRead);
  if (!c.countRead) {
    EXPECT_TRUE(directory.Entries().empty());
    return;
  }
  // The list has its full length from the count alone, even when no entry could be read. The
  // assertion also guards the indexing below.
  ASSERT_EQ(directory.EntryCount(), 3u);
  const std::uint16_t tags[] = {11, 22, 33};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const TiffIFD& entry = directory.Entries()[i];
    if (i < c.entriesWithValues) {
      EXPECT_EQ(entry.Tag(), tags[i]) << "entry " << i;
      EXPECT_EQ(entry.Value(), 111u * (i + 1)) << "entry " << i;
    } else {
      // An entry is taken whole or not at all: at size 45 the third has 11 of its 12 bytes, its
      // tag included, and still reads as blank.
      EXPECT_EQ(entry.Tag(), 0) << "entry " << i;
      EXPECT_EQ(entry.Type(), 0) << "entry " << i;
      EXPECT_EQ(entry.Count(), 0u) << "entry " << i;
      EXPECT_EQ(entry.Value(), 0u) << "entry " << i;
    }
  }
  EXPECT_EQ(directory.FindEntry(33) != nullptr, c.entriesWithValues == 3);
}

// The directory: count at 8, entries at 10, 22, 34, next offset at 46..49.
INSTANTIATE_TEST_SUITE_P(
    Cuts, TiffDirectoryTruncationTest,
    ::testing::Values(TruncationCase{"AtTheCount", 8, false, 0},
                      TruncationCase{"InsideTheCount", 9, false, 0},
                      TruncationCase{"RightAfterTheCount", 10, true, 0},
                      TruncationCase{"InsideTheFirstEntryTag", 11, true, 0},
                      TruncationCase{"InsideTheThirdEntryTag", 35, true, 2},
                      TruncationCase{"InsideTheThirdEntryValue", 45, true, 2},
                      TruncationCase{"InsideTheNextOffset", 49, true, 3},
                      TruncationCase{"BeforeTheNextOffset", 46, true, 3}),
    [](const auto& p) { return std::string(p.param.name); });

// Reads the same 12 bytes twice. Swapping works within each field's own width (2, 2, 4, 4), so the
// fields keep their order.
TEST(TiffIFDTest, ByteSwapReversesEachField) {
  TempDir dir;
  TiffBuilder().Bytes(8, {0x01, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44})
      .WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 8);
  TiffIFD little;
  ASSERT_TRUE(little.Read(*file));
  EXPECT_EQ(little.Tag(), 0x0201);
  EXPECT_EQ(little.Type(), 0x0400);
  EXPECT_EQ(little.Count(), 0x02000000u);
  EXPECT_EQ(little.Value(), 0x44332211u);

  // The first read moved the position on to 20.
  file->Seek(8);
  TiffIFD big(true);
  ASSERT_TRUE(big.Read(*file));
  EXPECT_EQ(big.Tag(), 0x0102);
  EXPECT_EQ(big.Type(), 4);
  EXPECT_EQ(big.Count(), 2u);
  EXPECT_EQ(big.Value(), 0x11223344u);
}

TEST(TiffIFDTest, ShortReadLeavesTheFieldsUntouched) {
  TempDir dir;
  // The entry fills bytes 10 to 21, and a size of 33 leaves at most 11 bytes after it, one short
  // of another entry.
  TiffBuilder().Ifd(8, {{7, test::kShort, 1, 9}}).Truncate(10 + 12 + 11).WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 10);
  TiffIFD entry;
  ASSERT_TRUE(entry.Read(*file));
  // The next 12 bytes are the next offset (4) and 7 bytes more than the file holds.
  EXPECT_FALSE(entry.Read(*file));
  // These are still the first read's values, so only the result of Read tells a caller that the
  // second one failed.
  EXPECT_EQ(entry.Tag(), 7);
  EXPECT_EQ(entry.Value(), 9u);
}

TEST(TiffDirectoryTest, ByteSwappedCountAndNextOffset) {
  TempDir dir;
  // Count 1 big-endian (00 01), one entry stored little-endian (entries are
  // always created unswapped), next offset big-endian.
  TiffBuilder()
      .Bytes(8, {0x00, 0x01})
      .U16(10, 330).U16(12, test::kLong).U32(14, 1).U32(18, 0x500)
      .Bytes(22, {0x00, 0x00, 0x01, 0x00})
      .WriteTo(dir / "f.tif");
  auto file = OpenAt(dir / "f.tif", 8);
  TiffDirectory directory(true);
  ASSERT_TRUE(directory.Read(*file));
  // Unswapped, the bytes 00 01 would count as 256 entries.
  EXPECT_EQ(directory.EntryCount(), 1u);
  // Had the entry been swapped too, 330 (0x014A) would have become 0x4A01 and the lookup would
  // fail.
  ASSERT_NE(directory.FindEntry(330), nullptr);
  EXPECT_EQ(directory.FindEntry(330)->Value(), 0x500u);
  EXPECT_EQ(directory.NextOffset(), 0x100u);
}

}  // namespace
}  // namespace mendora
