// The check's findings beyond the probe: what runs past the end of a cut
// copy, previews and thumbnails that lack a marker or do not decode, and the
// same without decoding; that the check and the probe agree; whether a JPEG
// decodes.

#include <functional>

#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "probe/FileCheck.h"
#include "probe/FileProbe.h"
#include "thumbnail/JpegCheck.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/SoundZef.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

constexpr FindingKind kPastEnd = FindingKind::kPastEnd;
constexpr FindingKind kPreviewStructure = FindingKind::kPreviewStructure;
constexpr FindingKind kThumbnailStructure = FindingKind::kThumbnailStructure;

// One built file and what FindDamage must say of it. Whole lists are compared, so the order of the
// findings counts as well as their content.
struct DamageCase {
  const char* name;
  // A function, not bytes, so that a file is built while its case runs, under that case's trace.
  std::function<std::vector<std::uint8_t>()> file;
  std::vector<CheckFinding> findings;
};

// Takes its bytes by value, so the shared fixture stays whole. The size must lie below the present
// one: resize would otherwise append zero bytes instead of cutting.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::uint32_t size) {
  bytes.resize(size);
  return bytes;
}

const test::ZefFile kSound = test::BuildSoundZef();

// A cut is charged to what can still be reached and runs past the new end. At previewOffset + 10
// that is the preview and also strip 0 of the SubIFD, which lies further on. Once the SubIFD
// itself is lost, as in the thumbnail case, its strip is no longer listed, and a cut at 40 leaves
// nothing to report but IFD0.
std::vector<DamageCase> DamageCases() {
  return {
      {"sound", [] { return kSound.bytes; }, {}},
      {"cut inside the raw data",
       [] { return Cut(kSound.bytes, kSound.rawDataOffset + 100); },
       {{kPastEnd, "strip 0 of the SubIFD"}}},
      {"cut inside the preview",
       [] { return Cut(kSound.bytes, kSound.previewOffset + 10); },
       {{kPastEnd, "the preview JPEG"}, {kPastEnd, "strip 0 of the SubIFD"}}},
      {"cut inside the thumbnail area",
       [] { return Cut(kSound.bytes, kSound.thumbnailOffset + 100); },
       {{kPastEnd, "the value of tag 50740 in IFD0"},
        {kPastEnd, "the preview JPEG"},
        {kPastEnd, "the SubIFD"},
        {kPastEnd, "the private data directory"},
        {kPastEnd, "the thumbnail JPEG"}}},
      {"cut inside IFD0", [] { return Cut(kSound.bytes, 40); }, {{kPastEnd, "IFD0"}}},
      {"an Exif value past the end",
       [] {
         // The value field lies 2 count bytes, three 12-byte entries and 8 bytes of tag, type and
         // count into the directory: 2 + 36 + 8 = 46. Twenty characters do not fit its four bytes,
         // so it holds an offset, and 0xFFFFFF00 is past the end.
         std::vector<std::uint8_t> bytes = kSound.bytes;
         // The fourth Exif entry, 36867 (ASCII, 20 bytes).
         StoreU32(bytes.data() + kSound.exifOffset + 2 + 12 * 3 + 8, 0xFFFFFF00);
         return bytes;
       },
       {{kPastEnd, "the value of tag 36867 in the Exif IFD"}}},
      {"IFD1 past the end",
       [] {
         test::ZefRecipe recipe;
         recipe.ifd1Damage = test::Ifd1Damage::kPastEnd;
         return test::BuildSoundZef(recipe).bytes;
       },
       {{kPastEnd, "IFD1"}}},
      {"a preview length past the end",
       [] { return test::SoundZefWithEntryValue(8, 514, static_cast<std::uint32_t>(kSound.bytes.size())); },
       {{kPastEnd, "the preview JPEG"}}},
      {"a thumbnail length past the end",
       [] {
         // The length becomes the size of the whole file. Taken alone it would fit, but the JPEG
         // starts beyond offset 0, so it is start plus length that passes the end.
         return test::SoundZefWithEntryValue(kSound.ifd1Offset, 514, static_cast<std::uint32_t>(kSound.bytes.size()));
       },
       {{kPastEnd, "the thumbnail JPEG"}}},
      {"a preview cut in half",
       [] {
         // The first half keeps SOI and the frame header but loses EOI. The file is built around
         // the shortened JPEG, so nothing runs past its end, and the missing marker is listed
         // without a second finding that the preview does not decode.
         test::ZefRecipe recipe;
         recipe.preview = test::SmallPreview(256, 192);
         recipe.preview.resize(recipe.preview.size() / 2);
         return test::BuildSoundZef(recipe).bytes;
       },
       {{kPreviewStructure, "EOI"}}},
      {"a preview without SOI", [] { return test::SoundZefWithPreview(test::JpegDamage::kNoSoi); },
       {{kPreviewStructure, "SOI"}}},
      {"a preview without a frame header", [] { return test::SoundZefWithPreview(test::JpegDamage::kNoSof); },
       {{kPreviewStructure, "SOF"}}},
      {"a preview without EOI", [] { return test::SoundZefWithPreview(test::JpegDamage::kNoEoi); },
       {{kPreviewStructure, "EOI"}}},
      // Its markers are all there: only a decode finds it broken.
      {"a preview with damaged coded data", [] { return test::SoundZefWithPreview(test::JpegDamage::kCodedData); },
       {{FindingKind::kPreviewUndecodable, ""}}},
      {"junk in the thumbnail area",
       [] {
         // BuildZef, unlike BuildSoundZef, leaves a thumbnail area that does not start as a JPEG.
         // The order and the preview are set right, so that the thumbnail is all there is to find.
         test::ZefRecipe recipe;
         recipe.sound = true;
         recipe.preview = test::SmallPreview();
         return test::BuildZef(recipe).bytes;
       },
       {{kThumbnailStructure, "SOI"}}},
  };
}

// FindDamage's findings without the undecodable ones: what the look at the
// markers alone finds.
std::vector<CheckFinding> WithoutDecoding(std::vector<CheckFinding> findings) {
  // Keeps the order of the rest. For the preview with damaged coded data nothing remains, so
  // FindStructuralDamage must report that file without findings.
  std::erase_if(findings, [](const CheckFinding& finding) {
    return finding.kind == FindingKind::kPreviewUndecodable ||
           finding.kind == FindingKind::kThumbnailUndecodable;
  });
  return findings;
}

// Takes both ways into the check: FindDamage by path, with decoding, and FindStructuralDamage on a
// source already open, without it. Their lists differ by the undecodable kinds alone, so one table
// serves both.
TEST(FileCheckTest, FindDamage) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<std::uint8_t> bytes = c.file();
    test::WriteFileBytes(dir / "a.zef", bytes);
    EXPECT_EQ(FindDamage(dir / "a.zef"), c.findings);
    const std::unique_ptr<SourceFile> file = SourceFile::Open(dir / "a.zef");
    ASSERT_NE(file, nullptr);
    file->Seek(12345);  // from wherever the file stands
    EXPECT_EQ(FindStructuralDamage(*file), WithoutDecoding(c.findings));
    EXPECT_EQ(test::ReadFileBytes(dir / "a.zef"), bytes) << "read only";
  }
  // A file that cannot be opened gives the same empty list as an undamaged one. To tell them apart
  // a caller needs the opened flag of DiagnoseDeeply.
  EXPECT_TRUE(FindDamage("/nonexistent/a.zef").empty());
}

// The check's one-opening diagnosis gives the probe's own verdict, file by
// file, and refuses exactly the files the probe refuses.
TEST(FileCheckTest, DiagnoseDeeplyAgreesWithTheProbe) {
  const auto candidate = [](std::uint32_t sub, std::uint32_t exif, std::uint32_t ifd1,
                            std::initializer_list<std::uint8_t> ifd1Bytes) {
    test::TiffBuilder b;
    b.Ifd(8, {{330, test::kLong, 1, sub}, {34665, test::kLong, 1, exif}}, ifd1);
    // At 0 the bytes would overwrite the header, and from 0x1000 on they would lie outside the
    // file the row is about. An IFD1 at 0xFFC has four bytes left, short of the eight the probe
    // reads.
    if (ifd1 != 0 && ifd1 < 0x1000) b.Bytes(ifd1, ifd1Bytes);
    return b.MinSize(0x1000).Build();
  };
  // No expected verdict stands here, as the probe's own answer is the measure. In the last row the
  // cut at 36 falls inside the third entry (34 to 46), after both pointers, so the file is still
  // accepted.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } files[] = {
      {"sound fixture", kSound.bytes},
      {"level-1 fixture", test::BuildZef({}).bytes},
      {"sound order", candidate(0x900, 0x800, 0x600, {})},
      {"equal offsets, level-1 IFD1", candidate(0x800, 0x800, 0x600, {0x10, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"16 entries", candidate(0x700, 0x800, 0x600, {0x10, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"17 entries", candidate(0x700, 0x800, 0x600, {0x11, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"2 entries", candidate(0x700, 0x800, 0x600, {0x02, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"SHORT type", candidate(0x700, 0x800, 0x600, {0x02, 0, 0xFE, 0, 3, 0, 1, 0})},
      {"IFD1 at 0", candidate(0x700, 0x800, 0, {})},
      {"IFD1 past the end", candidate(0x700, 0x800, 0x100000, {})},
      {"IFD1 4 bytes before the end", candidate(0x700, 0x800, 0xFFC, {})},
      {"big-endian", test::TiffBuilder().Header("MM", 42, 8).MinSize(64).Build()},
      {"seven bytes", test::TiffBuilder().Truncate(7).Build()},
      {"no 34665", test::TiffBuilder().Ifd(8, {{330, test::kLong, 1, 0x100}}).MinSize(0x200).Build()},
      {"IFD0 cut after 330 and 34665",
       test::TiffBuilder()
           .Ifd(8, {{330, test::kLong, 1, 0x700}, {34665, test::kLong, 1, 0x800}, {1, 1, 1, 1}})
           .Truncate(36)
           .Build()},
  };
  TempDir dir;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    test::WriteFileBytes(dir / "a.zef", file.bytes);
    const ProbeOpening opening = FileProbe::Open(dir / "a.zef");
    const FileDiagnosis diagnosis = DiagnoseDeeply(dir / "a.zef");
    ASSERT_EQ(diagnosis.opened, opening.probe != nullptr);
    EXPECT_EQ(diagnosis.refusal, opening.refusal);
    if (opening.probe) {
      EXPECT_EQ(diagnosis.verdict, opening.probe->Diagnose());
    }
  }
  // The loop compares the two answers with each other; here the flag and the wording are fixed in
  // themselves.
  const FileDiagnosis missing = DiagnoseDeeply(dir / "missing.zef");
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.refusal, "the file does not exist");
}

TEST(FileCheckTest, FindingsAreBounded) {
  // IFD0 of 200 entries whose values all lie past the end.
  std::vector<test::Entry> entries;
  // A hundred characters do not fit an entry's four value bytes, so 0x7FFFFFF0 is taken as an
  // offset. The tags differ because equal findings are listed once: with one tag for all 200
  // entries the list would hold a single finding and not reach the bound.
  for (std::uint16_t tag = 1000; tag < 1200; ++tag) entries.push_back({tag, test::kAscii, 100, 0x7FFFFFF0});
  TempDir dir;
  test::TiffBuilder().Ifd(8, entries).WriteTo(dir / "a.zef");
  EXPECT_EQ(FindDamage(dir / "a.zef").size(), kMaxFindings);
}

// The check's verdict follows the probe's directory order: a file in the
// damaged order whose IFD1 lies past its end is out of order and damaged,
// not "in order"; and its findings, like every file's, are each listed once
// (its SubIFD pointer lands in other data, here 11 entries of tag 0 whose
// values lie past the end).
TEST(FileCheckTest, VerdictFollowsTheDirectoryOrder) {
  const auto ifd1PastTheEnd = [](bool sound) {
    test::ZefRecipe recipe;
    recipe.sound = sound;
    recipe.ifd1Damage = test::Ifd1Damage::kPastEnd;
    test::ZefFile file = test::BuildZef(recipe);
    if (!sound) {
      // A hundred LONGs are 400 bytes, so these values too are offsets. All eleven entries share
      // tag 0 and so give the same finding, which the expected list holds once.
      std::vector<test::Entry> garbage(11, test::Entry{0, test::kLong, 100, 0xFFFFFF00u});
      const std::vector<std::uint8_t> directory =
          test::TiffBuilder().Ifd(0, garbage).Build();  // the directory at offset 0 of its own bytes
      // Overwrites what the pointer leads to and leaves the pointer alone, so the directory order
      // the probe compares stays as BuildZef made it.
      std::copy(directory.begin(), directory.begin() + test::IfdSize(11),
                file.bytes.begin() + file.subIfdOffset);
    }
    return file.bytes;
  };
  // Pairs both directory orders with a usable IFD1 and one past the end. In the sound order the
  // verdict stays Clear either way, so the damage shows in the message, the outcome and the
  // findings. In the damaged order an unreachable IFD1 turns kNeedsLevel1 into kDamaged.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ProbeVerdict verdict;
    MessageId message;
    FileOutcome outcome;
    std::vector<CheckFinding> findings;
  } rows[] = {
      {"sound", kSound.bytes, ProbeVerdict::Clear, MessageId::kCheckSound, FileOutcome::kSound, {}},
      {"sound order, IFD1 past the end", ifd1PastTheEnd(true), ProbeVerdict::Clear,
       MessageId::kCheckDamaged, FileOutcome::kDamaged, {{kPastEnd, "IFD1"}}},
      {"damaged order, IFD1 usable", test::BuildZef({}).bytes, ProbeVerdict::Level1,
       MessageId::kCheckLevel1, FileOutcome::kNeedsLevel1, {}},
      {"damaged order, IFD1 past the end", ifd1PastTheEnd(false), ProbeVerdict::Ifd1Unreadable,
       MessageId::kCheckOutOfOrderDamaged, FileOutcome::kDamaged,
       {{kPastEnd, "the value of tag 0 in the SubIFD"}, {kPastEnd, "IFD1"}}},
  };
  TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::WriteFileBytes(dir / "a.zef", row.bytes);
    EXPECT_EQ(DiagnoseDeeply(dir / "a.zef").verdict, row.verdict);
    const FileReport report = CheckDroppedFile(Language::kEnglish, dir / "a.zef");
    EXPECT_EQ(report.message, row.message);
    EXPECT_EQ(report.outcome, row.outcome);
    EXPECT_EQ(report.findings, row.findings);
    EXPECT_EQ(report.findingTexts.size(), row.findings.size());
  }
  EXPECT_EQ(MessageText(Language::kEnglish, MessageId::kCheckOutOfOrderDamaged),
            "The directories are out of order, and the file is damaged:");
}

TEST(JpegCheckTest, DecodesOnlyWholeJpegs) {
  const std::vector<std::uint8_t> good = test::SmallPreview(320, 240);
  EXPECT_TRUE(JpegDecodes(good.data(), good.size()));
  const std::vector<std::uint8_t> progressive =
      test::EncodeProgressiveJpeg(test::MakeRgbImage(64, 48, [](std::uint32_t x, std::uint32_t) {
        return test::Rgb{static_cast<std::uint8_t>(x), 0, 0};
      }));
  EXPECT_TRUE(JpegDecodes(progressive.data(), progressive.size()));
  // The same buffer with half its length: the length passed in is the limit, though the rest of
  // the picture lies right behind it.
  EXPECT_FALSE(JpegDecodes(good.data(), good.size() / 2)) << "premature end of data";
  std::vector<std::uint8_t> flipped = good;
  // XOR with a nonzero mask changes all 64 bytes, and starting at the middle keeps clear of the
  // headers in front and EOI at the end.
  for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
  EXPECT_FALSE(JpegDecodes(flipped.data(), flipped.size())) << "corrupt entropy-coded data";
  const std::vector<std::uint8_t> junk(4096, 0x42);
  EXPECT_FALSE(JpegDecodes(junk.data(), junk.size()));
  EXPECT_FALSE(JpegDecodes(good.data(), 0));
  EXPECT_FALSE(JpegDecodes(nullptr, 10));
  // A refused picture, fatal or not, leaves nothing behind for the next one.
  EXPECT_TRUE(JpegDecodes(good.data(), good.size()));
  EXPECT_FALSE(JpegDecodes(good.data(), good.size() / 2));
  EXPECT_TRUE(JpegDecodes(progressive.data(), progressive.size()));
}

}  // namespace
}  // namespace mendora
