// Whole level-1 repairs of fixture files, checked against the level-1 output
// layout: every block at its planned offset with its patched entries, zeros
// where padding goes, the new thumbnail, and the source's own bytes from the
// end of the thumbnail on.
#include <gtest/gtest.h>

#include <functional>

#include "io/OutputFile.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

// The plan a level-1 repair must follow, worked out from where the fixture
// put everything.
struct Level1Plan {
  std::uint32_t newExif = 0, newMakerNote = 0, newGps = 0, newInterop = 0, interopSlot = 0,
                newIfd1 = 0, ifd1End = 0, thumbnail = 0, thumbnailLength = 0;
};

Level1Plan ExpectedPlan(const ZefFile& f) {
  Level1Plan p;
  p.newExif = f.printImOffset + f.printImCount;
  p.newMakerNote = p.newExif + f.exifBlockSize;
  const std::uint32_t makerNoteEnd = p.newMakerNote + f.makerNoteBlockSize;
  p.newGps = f.gpsOffset ? makerNoteEnd : 0;
  p.newInterop = f.gpsOffset ? p.newGps + f.gpsBlockSize : makerNoteEnd;
  p.interopSlot = f.interopEntries <= 2 ? 30 : IfdSize(f.interopEntries);
  p.newIfd1 = p.newInterop + p.interopSlot;
  p.ifd1End = p.newIfd1 + f.ifd1BlockSize;
  p.thumbnail = std::max(f.thumbnailOffset, p.ifd1End);
  p.thumbnailLength = f.thumbnailLength - (p.thumbnail - f.thumbnailOffset);
  return p;
}

// The thumbnail of the first quality (90, 75, ... 30) that fits `room`.
std::vector<std::uint8_t> FittingThumbnail(std::uint32_t room) {
  for (int quality = 90; quality >= 30; quality -= 15) {
    auto jpeg = ThumbnailBytes(TestPreview(), quality);
    if (jpeg.size() <= room) return jpeg;
  }
  return {};
}

void ExpectLevel1Output(const ZefFile& f, const std::vector<std::uint8_t>& out, bool zem) {
  const std::vector<std::uint8_t>& src = f.bytes;
  const Level1Plan p = ExpectedPlan(f);
  EXPECT_EQ(Slice(out, 0, 8), Slice(src, 0, 8));

  // IFD0: pointers redirected, everything else as in the source.
  const DirectoryView ifd0 = DirectoryAt(out, 8);
  const DirectoryView srcIfd0 = DirectoryAt(src, 8);
  ASSERT_EQ(ifd0.entries.size(), srcIfd0.entries.size());
  for (std::size_t i = 0; i < ifd0.entries.size(); ++i) {
    const Entry& o = ifd0.entries[i];
    Entry expected = srcIfd0.entries[i];
    if (o.tag == 330) expected.value = f.privateRawIfdOffset;
    if (o.tag == 34665) expected.value = p.newExif;
    if (o.tag == 34853 && expected.count != 0) expected.value = p.newGps;
    if (o.tag == 34853 && expected.count == 0) expected = {34853, expected.type, 1, 0};
    EXPECT_EQ(o.tag, expected.tag);
    EXPECT_EQ(o.type, expected.type) << "IFD0 tag " << o.tag;
    EXPECT_EQ(o.count, expected.count) << "IFD0 tag " << o.tag;
    EXPECT_EQ(o.value, expected.value) << "IFD0 tag " << o.tag;
  }
  EXPECT_EQ(ifd0.next, p.newIfd1);
  EXPECT_EQ(Slice(out, ifd0.TableEnd(), p.newExif - ifd0.TableEnd()),
            Slice(src, ifd0.TableEnd(), p.newExif - ifd0.TableEnd()));

  // Exif IFD: its own values moved with it; MakerNote and interop redirected.
  ExpectSameValueBytes(out, p.newExif, src, f.exifOffset, {37500, 40965});
  const DirectoryView exif = DirectoryAt(out, p.newExif);
  EXPECT_EQ(exif.Find(37500)->count, DirectoryAt(src, f.exifOffset).Find(37500)->count - 12);
  EXPECT_EQ(exif.Find(37500)->value, p.newMakerNote + 12);
  EXPECT_EQ(exif.Find(40965)->count, 1u);
  EXPECT_EQ(exif.Find(40965)->value, p.newInterop);

  // MakerNote: header unchanged, directory shifted (the sizeless SSHORT entry
  // keeps its value), data moved along.
  EXPECT_EQ(Slice(out, p.newMakerNote, 12), Slice(src, f.makerNoteOffset, 12));
  ExpectSameValueBytes(out, p.newMakerNote + 12, src, f.makerNoteOffset + 12);
  EXPECT_EQ(DirectoryAt(out, p.newMakerNote + 12).TableEnd() + 0u,
            p.newMakerNote + 12 + IfdSize(f.makerNoteEntries));

  if (f.gpsOffset) ExpectSameValueBytes(out, p.newGps, src, f.gpsOffset);

  // Interoperability IFD as in the source, then zeros up to IFD1.
  const std::uint32_t interopTable = IfdSize(f.interopEntries);
  EXPECT_EQ(Slice(out, p.newInterop, interopTable), Slice(src, f.interopOffset, interopTable));
  ExpectZeros(out, p.newInterop + interopTable, p.newIfd1);

  // IFD1 names the planned thumbnail area.
  ExpectSameValueBytes(out, p.newIfd1, src, f.ifd1Offset, {513, 514});
  const DirectoryView ifd1 = DirectoryAt(out, p.newIfd1);
  EXPECT_EQ(ifd1.Find(513)->value, p.thumbnail);
  EXPECT_EQ(ifd1.Find(514)->value, p.thumbnailLength);
  EXPECT_EQ(ifd1.next, 0u);
  ExpectZeros(out, p.ifd1End, p.thumbnail);

  const std::uint32_t jpegEnd = ExpectThumbnail(out, p.thumbnail, FittingThumbnail(p.thumbnailLength));
  std::vector<std::uint32_t> changed;
  if (zem) {
    const std::uint32_t cfa = EntryPosition(src, f.privateRawIfdOffset, 33422);
    const std::uint32_t spp = EntryPosition(src, f.privateRawIfdOffset, 277);
    changed = {cfa, cfa + 1, spp + 8, spp + 9, spp + 10, spp + 11};
    EXPECT_EQ(ReadU16At(out, cfa), 50710);
    EXPECT_EQ(ReadU32At(out, spp + 8), 4u);
  }
  ExpectTailMatches(out, src, jpegEnd, changed);

  ExpectSoundOrder(out);
  std::vector<std::uint32_t> directories = {8, p.newExif, p.newMakerNote + 12, p.newInterop, p.newIfd1};
  if (f.gpsOffset) directories.push_back(p.newGps);
  ExpectValuesInside(out, directories);
}

ZefRecipe WithPreview(std::function<void(ZefRecipe&)> setup = {}) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  if (setup) setup(recipe);
  return recipe;
}

struct Level1Case {
  const char* name;
  std::function<void(ZefRecipe&)> setup;
  const char* sourceName = "shot.zef";
};

TEST(Level1RebuildTest, RepairedFilesFollowTheLevel1Layout) {
  const Level1Case cases[] = {
      {"blocks in order after a junk span", nullptr},
      {"blocks shuffled",
       [](ZefRecipe& s) { s.order = {Block::kIfd1, Block::kInterop, Block::kGps, Block::kMakerNote, Block::kExif}; }},
      {"other shuffle, long junk span",
       [](ZefRecipe& s) {
         s.order = {Block::kMakerNote, Block::kExif, Block::kIfd1, Block::kGps, Block::kInterop};
         s.junkLength = 5000;
       }},
      {"GPS pointer of count 0", [](ZefRecipe& s) { s.gps = GpsMode::kEmptyEntry; }},
      {"no GPS pointer", [](ZefRecipe& s) { s.gps = GpsMode::kAbsent; }},
      {"interoperability IFD of one entry", [](ZefRecipe& s) { s.interopEntries = 1; }},
      {"interoperability IFD of three entries", [](ZefRecipe& s) { s.interopEntries = 3; }},
      {"ZEM with CFAPattern", nullptr, "shot.zem"},
      {"blocks larger than a copy chunk",
       [](ZefRecipe& s) {
         s.exifExtraLength = 1500000;
         s.makerNoteExtraLength = 2100000;
         s.rawDataLength = 3 * 1024 * 1024 + 17;
       }},
  };
  for (const Level1Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZefFile f = BuildZef(WithPreview(c.setup));
    const RepairRun run = RunRepair(RebuildLevel1, f.bytes, c.sourceName);
    EXPECT_EQ(run.code, ResultCode::kSuccess);
    EXPECT_TRUE(run.sourceUnchanged);
    EXPECT_EQ(run.folder, (std::vector<std::string>{c.sourceName, kOutputName}));
    ASSERT_TRUE(run.output.has_value());
    ExpectLevel1Output(f, *run.output, std::string(c.sourceName).ends_with(".zem"));
  }
}

TEST(Level1RebuildTest, ZefSourceGetsNoZemPatch) {
  const ZefFile f = BuildZef(WithPreview());
  const RepairRun run = RunRepair(RebuildLevel1, f.bytes, "shot.zef");
  ASSERT_TRUE(run.output.has_value());
  const std::uint32_t cfa = EntryPosition(f.bytes, f.privateRawIfdOffset, 33422);
  EXPECT_EQ(ReadU16At(*run.output, cfa), 33422);
}

// The thumbnail area named by IFD1 starts inside the rewritten IFD1 block:
// the JPEG starts right at the block's end and the area shrinks by the overlap.
TEST(Level1RebuildTest, ThumbnailAreaOverlappingTheNewIfd1) {
  const std::uint32_t ifd1End = ExpectedPlan(BuildZef(WithPreview())).ifd1End;
  const ZefFile f = BuildZef(WithPreview([&](ZefRecipe& s) { s.thumbnailOffsetOverride = ifd1End - 100; }));
  const RepairRun run = RunRepair(RebuildLevel1, f.bytes);
  EXPECT_EQ(run.code, ResultCode::kSuccess);
  ASSERT_TRUE(run.output.has_value());
  const Level1Plan p = ExpectedPlan(f);
  EXPECT_EQ(p.thumbnail, ifd1End);
  EXPECT_EQ(p.thumbnailLength, f.thumbnailLength - 100);
  ExpectLevel1Output(f, *run.output, false);
}

TEST(Level1RebuildTest, QualityFallsUntilTheThumbnailFits) {
  const std::size_t q90 = ThumbnailBytes(TestPreview(), 90).size();
  const std::size_t q75 = ThumbnailBytes(TestPreview(), 75).size();
  const std::size_t q60 = ThumbnailBytes(TestPreview(), 60).size();
  ASSERT_GT(q90, q75);
  ASSERT_GT(q75, q60 + 1);
  struct Case {
    std::size_t area;
    std::size_t expectedSize;
  } cases[] = {{q90, q90}, {q75 - 1, q60}, {q75, q75}};
  for (const Case& c : cases) {
    const ZefFile f = BuildZef(WithPreview([&](ZefRecipe& s) { s.thumbnailLength = static_cast<std::uint32_t>(c.area); }));
    const RepairRun run = RunRepair(RebuildLevel1, f.bytes);
    EXPECT_EQ(run.code, ResultCode::kSuccess) << c.area;
    ASSERT_TRUE(run.output.has_value());
    ExpectLevel1Output(f, *run.output, false);
    EXPECT_EQ(FittingThumbnail(static_cast<std::uint32_t>(c.area)).size(), c.expectedSize);
  }
}

// Even the quality-30 thumbnail does not fit: nothing is written past the
// area; the repair fails with 5 and leaves no output and no temporary file.
TEST(Level1RebuildTest, AreaTooSmallForQuality30Fails) {
  const std::size_t q30 = ThumbnailBytes(TestPreview(), 30).size();
  const ZefFile f = BuildZef(WithPreview([&](ZefRecipe& s) { s.thumbnailLength = static_cast<std::uint32_t>(q30 - 1); }));
  ExpectCleanFailure(RunRepair(RebuildLevel1, f.bytes), ResultCode::kThumbnailFailed);
}

// A SubIFD pointer (the cut) that lies inside the PrintIM data, 16 bytes
// before its end: IFD0's data is copied up to the cut, and the 16 bytes
// before the new Exif IFD are the 16 bytes in front of the source's Exif IFD
// (junk here, unlike the PrintIM bytes they replace).
TEST(Level1RebuildTest, ACutInsideThePrintImDataKeepsTheBytesBeforeTheExifIfd) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  ZefFile f = BuildZef(recipe);
  constexpr std::uint32_t kInside = 16;
  const std::uint32_t newExif = f.printImOffset + f.printImCount;
  SetEntryValue(f.bytes, 8, 330, newExif - kInside);
  ASSERT_NE(Slice(f.bytes, newExif - kInside, kInside), Slice(f.bytes, f.exifOffset - kInside, kInside))
      << "the fixture must tell the two places apart";

  const RepairRun run = RunRepair(RebuildLevel1, f.bytes);
  ASSERT_EQ(run.code, ResultCode::kSuccess) << run.reason;
  const std::vector<std::uint8_t>& out = *run.output;
  const std::uint32_t dataStart =
      8 + IfdSize(static_cast<std::uint32_t>(DirectoryAt(f.bytes, 8).entries.size()));
  EXPECT_EQ(Slice(out, dataStart, newExif - kInside - dataStart),
            Slice(f.bytes, dataStart, newExif - kInside - dataStart));
  EXPECT_EQ(Slice(out, newExif - kInside, kInside), Slice(f.bytes, f.exifOffset - kInside, kInside));
  EXPECT_EQ(ReadU16At(out, newExif), ReadU16At(f.bytes, f.exifOffset)) << "the Exif IFD follows";
}

// A ZEM whose raw-image directory has CFAPattern but no SamplesPerPixel: only
// the tag is patched, and nothing is written where SamplesPerPixel would be.
TEST(Level1RebuildTest, AZemWithoutSamplesPerPixelGetsOnlyTheTagPatch) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  recipe.omitRawIfdTags = {277};  // the directory is filled up to 35 entries
  const ZefFile f = BuildZef(recipe);
  const RepairRun run = RunRepair(RebuildLevel1, f.bytes, "shot.zem");
  ASSERT_EQ(run.code, ResultCode::kSuccess) << run.reason;
  const std::vector<std::uint8_t>& out = *run.output;
  // The raw-image directory keeps its place: the output's bytes there are the
  // source's, but for the renamed CFAPattern tag.
  const std::uint32_t raw = f.privateRawIfdOffset;
  const std::uint32_t end = raw + IfdSize(35);
  const std::uint32_t cfa = EntryPosition(f.bytes, raw, 33422);
  EXPECT_EQ(ReadU16At(out, cfa), 50710);
  std::vector<std::uint8_t> expected = Slice(f.bytes, raw, end - raw);
  PutU16(expected, cfa - raw, 50710);
  EXPECT_EQ(Slice(out, raw, end - raw), expected);
}

// A MakerNote value moves with the block only when it names the block's own
// bytes. One that names bytes outside it (the source's own fault, the
// MakerNote's 0xB02C naming offset 48, say) keeps the source's value, rather
// than one shifted past the start of the file, and the read-back does not
// hold it against the repair, even where it lies past the end of the copy.
TEST(Level1RebuildTest, MakerNoteValuesOutsideTheBlockKeepTheSourcesValue) {
  constexpr std::uint16_t kEntry = 0xB02C;  // two LONGs: 8 bytes
  const struct {
    const char* name;
    std::function<void(ZefFile&, std::uint32_t directory, std::uint32_t blockEnd)> edit;
    std::uint16_t tag;  // the entry's tag after the edit
    bool kept;
  } cases[] = {
      {"inside the block", nullptr, kEntry, false},
      {"before the block's start",
       [](ZefFile& f, std::uint32_t dir, std::uint32_t) { SetEntryValue(f.bytes, dir, kEntry, 48); }, kEntry,
       true},
      {"from before the block's start into it",
       [](ZefFile& f, std::uint32_t dir, std::uint32_t) {
         SetEntryValue(f.bytes, dir, kEntry, f.makerNoteOffset - 4);
       },
       kEntry, true},
      // Its end wraps to 4 in 32 bits, so the block's measure passes over it.
      {"past the block's end, and the file's",
       [](ZefFile& f, std::uint32_t dir, std::uint32_t) { SetEntryValue(f.bytes, dir, kEntry, 0xFFFFFFFC); },
       kEntry, true},
      // The block's measure leaves out a MakerNote-tag entry.
      {"straddling the block's end",
       [](ZefFile& f, std::uint32_t dir, std::uint32_t end) {
         SetEntryTag(f.bytes, dir, kEntry, 37500);
         SetEntryValue(f.bytes, dir, 37500, end - 4);
       },
       37500, true},
      // 0x40000002 LONGs: 8 bytes in the block's 32-bit measure, past 4 GiB
      // in truth.
      {"inside by a size that wraps, past the block's end in truth",
       [](ZefFile& f, std::uint32_t dir, std::uint32_t) { SetEntryCount(f.bytes, dir, kEntry, 0x40000002); },
       kEntry, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZefFile f = BuildZef(WithPreview());
    const std::uint32_t directory = f.makerNoteOffset + 12;
    if (c.edit) c.edit(f, directory, f.makerNoteOffset + f.makerNoteBlockSize);
    const RepairRun run = RunRepair(RebuildLevel1, f.bytes);
    ASSERT_EQ(run.code, ResultCode::kSuccess) << run.reason;
    const std::vector<std::uint8_t>& out = *run.output;
    const Level1Plan p = ExpectedPlan(f);
    const std::uint32_t source = DirectoryAt(f.bytes, directory).Find(c.tag)->value;
    EXPECT_EQ(DirectoryAt(out, p.newMakerNote + 12).Find(c.tag)->value,
              c.kept ? source : source - f.makerNoteOffset + p.newMakerNote);
    ExpectSameValueBytes(out, p.newMakerNote + 12, f.bytes, directory, {c.tag});
    ExpectSoundOrder(out);
  }
}

// A listener hears the repair move through a large file in pieces, always
// forwards, with one total: the copy and the write-out to the disk (on
// POSIX systems piece by piece too), each counted as the source's size; the
// last report, once the copy is checked, is the total.
TEST(Level1RebuildTest, ProgressMovesThroughALargeFile) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  recipe.rawDataLength = 40u * 1024 * 1024;
  const ZefFile f = BuildZef(recipe);
  struct Listener final : RebuildProgress {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
    void Advanced(std::uint64_t done, std::uint64_t total) noexcept override {
      heard.emplace_back(done, total);
    }
  };
  static Listener listener;
  const RepairRun run = RunRepair(
      [](const std::filesystem::path& output, const std::filesystem::path& source,
         RebuildProgress*) { return RebuildLevel1(output, source, &listener); },
      f.bytes);
  ASSERT_EQ(run.code, ResultCode::kSuccess) << run.reason;
  const std::uint64_t size = f.bytes.size();
  std::size_t copied = 0, writtenOut = 0;
  for (std::size_t i = 0; i < listener.heard.size(); ++i) {
    EXPECT_EQ(listener.heard[i].second, 2 * size);
    if (i > 0) {
      EXPECT_GT(listener.heard[i].first, listener.heard[i - 1].first);
    }
    copied += listener.heard[i].first <= size ? 1 : 0;
    writtenOut += listener.heard[i].first > size && listener.heard[i].first < 2 * size ? 1 : 0;
  }
  EXPECT_GE(copied, 4u) << "a 40 MB tail is heard of in several pieces";
  // Told after each piece of the write-out that has more after it.
  const std::size_t pieces = static_cast<std::size_t>((size - 1) / OutputFile::kSyncPiece);
  EXPECT_EQ(writtenOut, kWindows ? 0u : pieces);
  ASSERT_FALSE(listener.heard.empty());
  EXPECT_EQ(listener.heard.back().first, 2 * size);
}

}  // namespace
}  // namespace mendora
