// Every way a level-1 repair can fail: each code that a file can cause, an
// output path that is taken, and write faults in every step. A failed repair
// leaves no output (and no temporary file) behind, and never touches the
// source.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "io/WriteHooks.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

struct FileFailure {
  const char* name;
  std::function<void(ZefSpec&)> setup;
  std::function<void(ZefFile&)> edit;
  ResultCode expected;
};

// Moves `block` to the end of the blocks, after a long junk span, so that its
// data can be made to run just past the end of the source while every block
// before it is whole and the plan, moved up by the junk span, ends inside it.
std::function<void(ZefSpec&)> LastAfterLongJunk(Block block) {
  return [block](ZefSpec& s) {
    std::erase(s.order, block);
    s.order.push_back(block);
    s.junkLength = 30000;
  };
}

std::uint32_t Size(const ZefFile& f) { return static_cast<std::uint32_t>(f.bytes.size()); }

TEST(Level1FailureTest, EachFileCausedCodeLeavesNoOutput) {
  const FileFailure cases[] = {
      {"no layout: raw-image directory of 34 entries", [](ZefSpec& s) { s.rawIfdEntries = 34; }, nullptr,
       result::kNoLayout},
      // Padding up to a thumbnail 4 GiB away would fill the disk with zeros;
      // the parse refuses an area that starts beyond the end of the source.
      {"thumbnail area named 4 GiB away", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 513, 0xFFFFFF00); }, result::kNoLayout},
      {"no preview in IFD0", [](ZefSpec& s) { s.preview.clear(); }, nullptr, result::kThumbnailFailed},
      {"SubIFDs cut beyond the end of the PrintIM data", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, 8, 330, f.subIfdOffset + 10); }, result::kIfd0},
      {"Exif data past the end of the source", LastAfterLongJunk(Block::Exif),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 36867, Size(f) - 10); }, result::kExif},
      {"MakerNote data past the end of the source", LastAfterLongJunk(Block::MakerNote),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB04C, Size(f) - 4); },
       result::kMakerNote},
      {"GPS data past the end of the source", LastAfterLongJunk(Block::Gps),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.gpsOffset, 2, Size(f) - 8); }, result::kGps},
      {"interoperability IFD unreadable", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 40965, Size(f) - 1); }, result::kInterop},
      {"IFD1 data past the end of the source", LastAfterLongJunk(Block::Ifd1),
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 282, Size(f) - 4); }, result::kIfd1},
      // Blocks whose data would run far past the end, and so would plan the
      // later blocks past it too (or wrap the plan), still parse: the step
      // that has to copy the missing bytes fails with its own code.
      {"Exif data end 2 GiB into the file", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 36867, 0x80000000); }, result::kExif},
      {"MakerNote data end that wraps the plan", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.makerNoteOffset + 12, 0xB02C, 0xFFFFFF00); },
       result::kMakerNote},
      {"GPS data 1000 bytes past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.gpsOffset, 2, Size(f) + 1000); }, result::kGps},
      {"IFD1 data end far past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.ifd1Offset, 282, 0x7FFFFF00); }, result::kIfd1},
  };
  for (const FileFailure& c : cases) {
    SCOPED_TRACE(c.name);
    ZefSpec spec;
    spec.preview = TestPreview();
    if (c.setup) c.setup(spec);
    ZefFile f = BuildZef(spec);
    if (c.edit) c.edit(f);
    ExpectCleanFailure(RunRepair(RebuildLevel1, f.bytes), c.expected);
  }
}

TEST(Level1FailureTest, TakenOutputPathIsRefusedAndUntouched) {
  ZefSpec spec;
  spec.preview = TestPreview();
  const ZefFile f = BuildZef(spec);
  for (const char* kind : {"file", "empty file", "folder", "dangling symlink"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    WriteFileBytes(dir / "shot.zef", f.bytes);
    const std::filesystem::path out = dir / kOutputName;
    const std::string k = kind;
    if (k == "file") WriteFileBytes(out, std::vector<std::uint8_t>{1, 2, 3});
    if (k == "empty file") WriteFileBytes(out, std::vector<std::uint8_t>{});
    if (k == "folder") std::filesystem::create_directory(out);
    if (k == "dangling symlink") std::filesystem::create_symlink(dir / "nowhere", out);
    EXPECT_EQ(RebuildLevel1(out, dir / "shot.zef"), result::kOpenFailed);
    if (k == "file") {
      EXPECT_EQ(ReadFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    if (k == "empty file") {
      EXPECT_TRUE(ReadFileBytes(out).empty());
    }
    if (k == "folder") {
      EXPECT_TRUE(std::filesystem::is_directory(out));
    }
    if (k == "dangling symlink") {
      EXPECT_TRUE(std::filesystem::is_symlink(out));
      EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    }
    EXPECT_EQ(ReadFileBytes(dir / "shot.zef"), f.bytes);
    EXPECT_EQ(dir.List().size(), 2u);  // the source and what was there; no temporary file
  }
}

TEST(Level1FailureTest, OutputPathEqualToTheSourceIsRefused) {
  ZefSpec spec;
  spec.preview = TestPreview();
  const ZefFile f = BuildZef(spec);
  TempDir dir;
  WriteFileBytes(dir / "shot.zef", f.bytes);
  EXPECT_EQ(RebuildLevel1(dir / "shot.zef", dir / "shot.zef"), result::kOpenFailed);
  EXPECT_EQ(RebuildLevel1(dir / "./shot.zef", dir / "shot.zef"), result::kOpenFailed);
  EXPECT_EQ(ReadFileBytes(dir / "shot.zef"), f.bytes);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"shot.zef"});
}

TEST(Level1FailureTest, SourceGoneBeforeTheRepairGivesNoLayout) {
  TempDir dir;
  EXPECT_EQ(RebuildLevel1(dir / kOutputName, dir / "gone.zef"), result::kNoLayout);
  EXPECT_TRUE(dir.List().empty());
}

// Lets `budget` bytes through, then every write fails with ENOSPC; or fails
// fsync only.
class FaultyDisk : public WriteHooks {
 public:
  FaultyDisk(std::size_t budget, bool failSync) : budget_(budget), failSync_(failSync) {}
  std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    if (budget_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min(length, budget_);
    budget_ -= n;
    return WriteHooks::Pwrite(fd, data, n, offset);
  }
  int Fsync(FileToken fd) override {
    if (failSync_) {
      errno = EIO;
      return -1;
    }
    return WriteHooks::Fsync(fd);
  }

 private:
  std::size_t budget_;
  bool failSync_;
};

// Each step writes its bytes out before the next one starts, so a write that
// fails at output byte b fails the step that wrote b. The blocks are made
// large so that every step spans several output buffers.
TEST(Level1FailureTest, WriteFaultsFailTheStepThatWroteTheByte) {
  ZefSpec spec;
  spec.preview = TestPreview();
  spec.printImLength = 700000;
  spec.exifExtraLength = 700000;
  spec.makerNoteExtraLength = 700000;
  spec.gps = GpsMode::Present;
  spec.interopEntries = 1;
  spec.rawDataLength = 2 * 1024 * 1024;
  const ZefFile f = BuildZef(spec);
  const std::uint32_t newExif = f.printImOffset + f.printImCount;
  const std::uint32_t newMakerNote = newExif + f.exifBlockSize;
  const std::uint32_t newGps = newMakerNote + f.makerNoteBlockSize;
  const std::uint32_t newInterop = newGps + f.gpsBlockSize;
  const std::uint32_t newIfd1 = newInterop + 30;
  const std::uint32_t ifd1End = newIfd1 + f.ifd1BlockSize;
  const std::uint32_t thumbnailOffset = std::max(ifd1End, f.thumbnailOffset);
  const auto size = static_cast<std::uint32_t>(f.bytes.size());

  struct Fault {
    std::size_t budget;
    bool failSync;
    ResultCode expected;
  } faults[] = {
      {0, false, result::kHeaderWrite},
      {7, false, result::kHeaderWrite},
      {8, false, result::kIfd0},
      {400000, false, result::kIfd0},
      {newExif, false, result::kExif},
      {newExif + 300000, false, result::kExif},
      {newMakerNote + 5, false, result::kMakerNote},
      {newMakerNote + 600000, false, result::kMakerNote},
      {newGps + 3, false, result::kGps},
      {newInterop + 10, false, result::kInterop},
      {newInterop + 20, false, result::kIfd1},  // the zeros after a one-entry table
      {newIfd1 + 40, false, result::kIfd1},
      {thumbnailOffset + 100, false, result::kThumbnailFailed},
      {size - 1500000, false, result::kTail},
      {size - 1, false, result::kTail},
      {size, true, result::kClose},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(testing::Message() << "budget " << fault.budget);
    FaultyDisk disk(fault.failSync ? SIZE_MAX : fault.budget, fault.failSync);
    ScopedWriteHooks scoped(disk);
    ExpectCleanFailure(RunRepair(RebuildLevel1, f.bytes), fault.expected);
  }
}

}  // namespace
}  // namespace mendora
