// IfdBlock: reading a directory as it lies in the file, finding entries, and
// measuring where the data its entries point to ends.
#include <gtest/gtest.h>

#include "io/SourceFile.h"
#include "tiff/IfdBlock.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using namespace test;

struct SizeCase {
  std::uint16_t type;
  std::uint32_t count;
  std::optional<std::uint32_t> size;
};

TEST(ValueByteSizeTest, SizesByTypeWrapLikeTheFile) {
  const SizeCase cases[] = {
      {kByte, 7, 7u},           {kAscii, 20, 20u},          {kUndefined, 0, 0u},
      {kShort, 3, 6u},          {kLong, 2, 8u},             {kSLong, 1, 4u},
      {kRational, 1, 8u},       {kSRational, 3, 24u},       {kSByte, 100, std::nullopt},
      {kSShort, 10, std::nullopt}, {kFloat, 4, std::nullopt}, {kDouble, 2, std::nullopt},
      {0, 5, std::nullopt},     {13, 5, std::nullopt},
      // 32-bit wrapping: 4 * 0x40000001 is 4, 8 * 0x20000000 is 0.
      {kLong, 0x40000001u, 4u}, {kRational, 0x20000000u, 0u}, {kShort, 0x80000003u, 6u},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(ValueByteSize(IfdEntry{1, c.type, c.count, 0}), c.size)
        << "type " << c.type << " count " << c.count;
  }
}

struct DataEndCase {
  const char* name;
  std::vector<IfdEntry> entries;
  std::uint32_t dataEnd;
};

TEST(IfdBlockTest, DataEndIsTheFurthestOutOfLineValue) {
  const DataEndCase cases[] = {
      {"no entries", {}, 0},
      {"only inline values", {{1, kLong, 1, 9999}, {2, kShort, 2, 9999}, {3, kAscii, 4, 9999}}, 0},
      {"LONG count 2 counts", {{1, kLong, 2, 1000}}, 1008},
      {"FLOAT count 4 does not", {{1, kFloat, 4, 5000}, {2, kAscii, 10, 1000}}, 1010},
      {"the largest end wins, not the last", {{1, kAscii, 10, 3000}, {2, kRational, 1, 100}}, 3010},
      {"MakerNote far away does not count", {{37500, kUndefined, 100, 90000}, {2, kAscii, 6, 500}}, 506},
      {"end wraps past 2^32", {{1, kUndefined, 0x20, 0xFFFFFFF0u}}, 0x10},
  };
  for (const DataEndCase& c : cases) {
    IfdBlock block;
    block.entries = c.entries;
    EXPECT_EQ(block.DataEnd(), c.dataEnd) << c.name;
  }
}

TEST(IfdBlockTest, ReadsTableAndNextOffsetAndStopsRightAfterThem) {
  TempDir dir;
  // A decoy directory at 8 and the real one at 100: the reader takes the one
  // under the current position.
  TiffBuilder()
      .Ifd(8, {{1, kShort, 1, 11}}, 0x1111)
      .Ifd(100, {{271, kAscii, 6, 100}, {34853, kLong, 1, 7}, {271, kShort, 1, 5}}, 0x1234)
      .MinSize(200)
      .WriteTo(dir / "f");
  auto source = SourceFile::Open(dir / "f");
  source->Seek(100);
  IfdBlock block;
  ASSERT_TRUE(block.ReadFrom(*source));
  EXPECT_EQ(source->Tell(), 100u + 2 + 36 + 4);
  EXPECT_EQ(block.Count(), 3u);
  EXPECT_EQ(block.nextOffset, 0x1234u);
  ASSERT_NE(block.FindEntry(271), nullptr);
  EXPECT_EQ(block.FindEntry(271)->type, kAscii);  // the first of two in table order
  EXPECT_EQ(block.FindEntry(271)->count, 6u);
  EXPECT_EQ(block.FindEntry(271)->value, 100u);
  EXPECT_EQ(block.FindEntry(1), nullptr);
  EXPECT_EQ(block.FindEntry(999), nullptr);
  EXPECT_EQ(block.GpsEntryIndex(), 1);
}

TEST(IfdBlockTest, EmptyDirectoryStillReadsItsNextOffset) {
  TempDir dir;
  TiffBuilder().Ifd(8, {}, 77).WriteTo(dir / "f");
  auto source = SourceFile::Open(dir / "f");
  source->Seek(8);
  IfdBlock block;
  ASSERT_TRUE(block.ReadFrom(*source));
  EXPECT_EQ(block.Count(), 0u);
  EXPECT_EQ(block.nextOffset, 77u);
  EXPECT_EQ(block.FindEntry(271), nullptr);
  EXPECT_EQ(block.GpsEntryIndex(), -1);
  EXPECT_EQ(block.DataEnd(), 0u);
}

// Where a file holding a three-entry directory at offset 8 is cut: a whole
// read fails, and a read of what is there keeps exactly the whole entries
// that arrived. The directory: count at 8, entries at 10, 22, 34, next
// offset at 46..49.
struct CutCase {
  const char* name;
  std::uint32_t size;
  IfdBlock::Extent extent;
  std::uint32_t entriesRead;
};

TEST(IfdBlockTest, ACutDirectoryFailsAWholeReadAndKeepsTheEntriesThatArrived) {
  const CutCase cases[] = {
      {"at the count", 8, IfdBlock::Extent::kNothing, 0},
      {"inside the count", 9, IfdBlock::Extent::kNothing, 0},
      {"right after the count", 10, IfdBlock::Extent::kPartialTable, 0},
      {"inside the first entry", 11, IfdBlock::Extent::kPartialTable, 0},
      {"inside the third entry's tag", 35, IfdBlock::Extent::kPartialTable, 2},
      {"inside the third entry's value", 45, IfdBlock::Extent::kPartialTable, 2},
      {"before the next offset", 46, IfdBlock::Extent::kTable, 3},
      {"inside the next offset", 49, IfdBlock::Extent::kTable, 3},
      {"whole", 50, IfdBlock::Extent::kWhole, 3},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TiffBuilder()
        .Ifd(8, {{11, kLong, 1, 111}, {22, kShort, 2, 222}, {33, kAscii, 3, 333}}, 0x9999)
        .Truncate(c.size)
        .WriteTo(dir / "f");
    auto source = SourceFile::Open(dir / "f");
    source->Seek(8);
    IfdBlock whole;
    EXPECT_EQ(whole.ReadFrom(*source), c.extent == IfdBlock::Extent::kWhole);
    source->Seek(8);
    IfdBlock available;
    EXPECT_EQ(available.ReadAvailable(*source), c.extent);
    ASSERT_EQ(available.Count(), c.entriesRead);
    const IfdEntry expected[] = {{11, kLong, 1, 111}, {22, kShort, 2, 222}, {33, kAscii, 3, 333}};
    for (std::uint32_t i = 0; i < c.entriesRead; ++i) {
      EXPECT_EQ(available.entries[i].tag, expected[i].tag);
      EXPECT_EQ(available.entries[i].type, expected[i].type);
      EXPECT_EQ(available.entries[i].count, expected[i].count);
      EXPECT_EQ(available.entries[i].value, expected[i].value);
    }
    EXPECT_EQ(available.nextOffset, c.extent == IfdBlock::Extent::kWhole ? 0x9999u : 0u);
  }
}

TEST(IfdBlockTest, ACountLargerThanTheFileIsNeverAllocated) {
  // 65535 entries claimed by a 64-byte file: the whole read is refused
  // before the table is allocated, and a read of what is there takes the
  // four whole entries the file holds.
  TempDir dir;
  TiffBuilder().U16(8, 0xFFFF).MinSize(64).WriteTo(dir / "f");
  auto source = SourceFile::Open(dir / "f");
  source->Seek(8);
  IfdBlock block;
  EXPECT_FALSE(block.ReadFrom(*source));
  EXPECT_TRUE(block.entries.empty());
  source->Seek(8);
  EXPECT_EQ(block.ReadAvailable(*source), IfdBlock::Extent::kPartialTable);
  EXPECT_EQ(block.Count(), (64u - 10u) / 12u);
}

}  // namespace
}  // namespace mendora
