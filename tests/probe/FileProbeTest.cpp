
/*
 * Builds small TIFF files byte by byte, runs FileProbe over them and checks both the refusal or
 * acceptance by Open and the verdict of Diagnose. Most inputs come from Candidate, which sets the
 * SubIFD, Exif and IFD1 offsets independently, so a case can vary one property and leave the rest
 * alone. Open reads the header and IFD0 and keeps their offsets; Diagnose compares the two offsets
 * and goes back to the path for IFD1 only when their order is not sound. TakeSource comes last,
 * since it hands over the file that Diagnose opened. Each test works in its own temporary folder,
 * so no state is shared between tests.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "resources/Reasons.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::Entry;
using test::TempDir;
using test::TiffBuilder;

// Tags 330 and 34665: Open refuses a file whose IFD0 lacks either of them, and names the missing
// one in its reason.
constexpr std::uint16_t kSubIfds = tag::kSubIfds;
constexpr std::uint16_t kExif = tag::kExifIfd;

// IFD0 at 8 with a few tags, SubIFD and Exif offsets as given, IFD1 at
// `ifd1` holding `ifd1Bytes`. A damaged file has its SubIFD before its Exif IFD.
TiffBuilder Candidate(std::uint32_t subIfd, std::uint32_t exif, std::uint32_t ifd1,
                      std::initializer_list<std::uint8_t> ifd1Bytes) {
  TiffBuilder b;
  // The IFD takes 2 bytes of count, four 12-byte entries and a 4-byte next offset, so it spans
  // bytes 8 to 61. The Truncate values in the case table are worked out from this layout; adding
  // or removing an entry here shifts them all and changes the count of 4 that
  // KeepsHeaderOffsetsAndPath expects.
  b.Ifd(8,
        {{256, test::kLong, 1, 4000},
         {kSubIfds, test::kLong, 1, subIfd},
         {kExif, test::kLong, 1, exif},
         {0x8825, test::kLong, 1, 0x300}},
        ifd1);
  // With an IFD1 offset of 0, writing here would land on the TIFF header, so nothing is written
  // and the header itself stands at that offset.
  if (ifd1 != 0) b.Bytes(ifd1, ifd1Bytes);
  // Padding puts 0x1000 and 0x2000 inside the file. It must stay below 0x10000, or the case with
  // IFD1 past the end would find readable bytes there.
  return b.MinSize(0x3000);
}

// The 8 bytes a level-1 IFD1 starts with: 16 entries, tag 254, LONG, count 1.
const std::initializer_list<std::uint8_t> kLevel1Bytes = {0x10, 0x00, 0xFE, 0x00,
                                                          0x04, 0x00, 0x01, 0x00};

struct ProbeCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters that GoogleTest accepts in a parameter name: no spaces or hyphens.
  const char* name;
  // A function and not a finished builder, so a file is put together only when its own test runs,
  // not while the static table is initialised.
  std::function<TiffBuilder()> file;
  std::optional<ProbeVerdict> verdict;  // none: FileProbe::Open refuses the file
};

// Holds nothing of its own; it ties the cases to GetParam.
class FileProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FileProbeTest, Verdict) {
  const ProbeCase& c = GetParam();
  TempDir dir;
  c.file().WriteTo(dir / "x.zef");
  // Read before Open, so that the comparison at the end covers Open as well as Diagnose.
  const auto before = test::ReadFileBytes(dir / "x.zef");
  auto probe = FileProbe::Open(dir / "x.zef").probe;
  // Must be a fatal check: it ends the test on a mismatch, so the verdict is not dereferenced
  // below when the case has none.
  ASSERT_EQ(probe != nullptr, c.verdict.has_value());
  if (probe) {
    EXPECT_EQ(probe->Diagnose(), *c.verdict);
  }
  // Checked for refused files too, since it stands outside the branch.
  EXPECT_EQ(test::ReadFileBytes(dir / "x.zef"), before) << "the probe must never write";
}

// Only a SubIFD offset greater than the Exif offset is sound; equal ones go on to the IFD1 test.
// Level 1 then needs an entry count of at most 16, first tag 254, type 4 and a low count half of
// 1, all little-endian. Bytes 0x10, 1 give 0x0110 = 272 entries, hence Level2, while a count of
// 0x00010001 passes because its upper half is not looked at. With IFD1 at offset 0 the header's
// "II" reads as 0x4949 entries, far above 16. Truncating to 0x807 leaves 7 of the 8 bytes needed
// at 0x800.
const ProbeCase kProbeCases[] = {
    {"Level1", [] { return Candidate(0x1000, 0x2000, 0x800, kLevel1Bytes); }, ProbeVerdict::Level1},
    {"SoundOrderIsClear", [] { return Candidate(0x2000, 0x1000, 0x800, kLevel1Bytes); },
     ProbeVerdict::Clear},
    {"EqualOffsetsAreNotSound", [] { return Candidate(0x1000, 0x1000, 0x800, kLevel1Bytes); },
     ProbeVerdict::Level1},
    {"ZemLevel1ShapeUsesOffsetsOnly",
     [] { return Candidate(0, 0xFFFFFFFF, 0x800, kLevel1Bytes); }, ProbeVerdict::Level1},
    {"SixteenEntries", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 0, 4, 0, 1, 0}); },
     ProbeVerdict::Level1},
    {"SeventeenEntries", [] { return Candidate(1, 2, 0x800, {0x11, 0, 0xFE, 0, 4, 0, 1, 0}); },
     ProbeVerdict::Level2},
    {"ZeroEntries", [] { return Candidate(1, 2, 0x800, {0x00, 0, 0xFE, 0, 4, 0, 1, 0}); },
     ProbeVerdict::Level1},
    {"CountUpperHalfIgnored",
     [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 0, 4, 0, 1, 0, 1, 0}); },
     ProbeVerdict::Level1},
    {"EntryCountHighByte", [] { return Candidate(1, 2, 0x800, {0x10, 1, 0xFE, 0, 4, 0, 1, 0}); },
     ProbeVerdict::Level2},
    {"OtherFirstTag", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFD, 0, 4, 0, 1, 0}); },
     ProbeVerdict::Level2},
    {"FirstTagHighByte", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 1, 4, 0, 1, 0}); },
     ProbeVerdict::Level2},
    {"ShortType", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 0, 3, 0, 1, 0}); },
     ProbeVerdict::Level2},
    {"TypeHighByte", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 0, 4, 1, 1, 0}); },
     ProbeVerdict::Level2},
    {"CountTwo", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 0, 4, 0, 2, 0}); },
     ProbeVerdict::Level2},
    {"CountLowHalfHighByte", [] { return Candidate(1, 2, 0x800, {0x10, 0, 0xFE, 0, 4, 0, 1, 1}); },
     ProbeVerdict::Level2},
    {"Ifd1OffsetZeroReadsTheHeader", [] { return Candidate(1, 2, 0, {}); }, ProbeVerdict::Level2},
    {"Ifd1PastTheEnd", [] { return Candidate(1, 2, 0x10000, {}); }, ProbeVerdict::Ifd1Unreadable},
    {"Ifd1AtFarOffset", [] { return Candidate(1, 2, 0xFFFFFFFF, {}); },
     ProbeVerdict::Ifd1Unreadable},
    {"Ifd1SevenBytesBeforeTheEnd",
     [] { return Candidate(1, 2, 0x800, kLevel1Bytes).Truncate(0x807); },
     ProbeVerdict::Ifd1Unreadable},
    {"Ifd1EightBytesBeforeTheEnd",
     [] { return Candidate(1, 2, 0x800, kLevel1Bytes).Truncate(0x808); }, ProbeVerdict::Level1},
    {"StoredIfd0OffsetIgnored",
     [] { return Candidate(1, 2, 0x800, kLevel1Bytes).Header("II", 42, 0x1234); },
     ProbeVerdict::Level1},
    {"MagicNotExamined",
     [] { return Candidate(1, 2, 0x800, kLevel1Bytes).Header("II", 43, 8); },
     ProbeVerdict::Level1},
    {"BigEndian", [] { return Candidate(1, 2, 0x800, kLevel1Bytes).Header("MM", 42, 8); },
     std::nullopt},
    {"OneI", [] { return Candidate(1, 2, 0x800, kLevel1Bytes).Header("IM", 42, 8); },
     std::nullopt},
    {"Empty", [] { return TiffBuilder().Truncate(0); }, std::nullopt},
    {"SevenBytes", [] { return TiffBuilder().Truncate(7); }, std::nullopt},
    {"HeaderOnly", [] { return TiffBuilder().Truncate(8); }, std::nullopt},
    {"SubIfdsWithoutExif",
     [] { return TiffBuilder().Ifd(8, {{kSubIfds, test::kLong, 1, 0x100}}).MinSize(0x200); },
     std::nullopt},
    {"ExifWithoutSubIfds",
     [] { return TiffBuilder().Ifd(8, {{kExif, test::kLong, 1, 0x100}}).MinSize(0x200); },
     std::nullopt},
    // IFD0 is count (8), four entries (10, 22, 34, 46) and the next offset (58).
    {"TruncatedBeforeTheExifEntry", [] { return Candidate(1, 2, 0x800, {}).Truncate(40); },
     std::nullopt},
    {"TruncatedInsideTheFourthEntry", [] { return Candidate(1, 2, 0x800, {}).Truncate(50); },
     ProbeVerdict::Level2},  // IFD1 offset stays 0: the header is tested
    {"TruncatedInsideTheNextOffset", [] { return Candidate(1, 2, 0x800, {}).Truncate(60); },
     ProbeVerdict::Level2},
    {"TruncatedInsideTheNextOffsetButSound",
     [] { return Candidate(2, 1, 0x800, {}).Truncate(60); }, ProbeVerdict::Clear},
    {"NonTiffText", [] { return TiffBuilder().Header("he", 0x6C6C, 0x6F77).MinSize(64); },
     std::nullopt},
};

// The table's names replace the default numeric suffixes, so a single case can be picked with a
// filter such as Files/FileProbeTest.Verdict/CountTwo.
INSTANTIATE_TEST_SUITE_P(Files, FileProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FileProbeOpenTest, KeepsHeaderOffsetsAndPath) {
  TempDir dir;
  Candidate(0x1000, 0x2000, 0x800, kLevel1Bytes).WriteTo(dir / "x.zef");
  const ProbeOpening opening = FileProbe::Open(dir / "x.zef");
  // A reference, because the opening owns the probe and a unique_ptr cannot be copied.
  const std::unique_ptr<FileProbe>& probe = opening.probe;
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(opening.refusal, "");
  EXPECT_EQ(probe->Path(), dir / "x.zef");
  EXPECT_EQ(probe->Header()[0], 'I');
  // The magic number is stored little-endian, so 42 is in byte 2 and byte 3 is its high half.
  EXPECT_EQ(probe->Header()[2], 42);
  EXPECT_EQ(probe->SubIfdOffset(), 0x1000u);
  EXPECT_EQ(probe->ExifOffset(), 0x2000u);
  EXPECT_EQ(probe->Ifd1Offset(), 0x800u);
  EXPECT_EQ(probe->Directory().Count(), 4u);
}

TEST(FileProbeOpenTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.zef");
  EXPECT_EQ(FileProbe::Open(dir / "folder.zef").probe, nullptr);
  // Where no FIFO can be made, this part is skipped and the test still goes on to the missing
  // file.
  if (test::MakeFifo(dir / "pipe.zef")) {
    EXPECT_EQ(FileProbe::Open(dir / "pipe.zef").probe, nullptr);  // must return, not wait for a writer
  }
  EXPECT_EQ(FileProbe::Open(dir / "missing.zef").probe, nullptr);
}

// A refusal names the first check the file fails; an accepted file has none.
TEST(FileProbeOpenTest, RefusalNamesTheFailedCheck) {
  TempDir dir;
  const struct {
    const char* name;
    // Puts the row's subject at the given path; the "missing" row leaves the path empty on
    // purpose.
    std::function<void(const std::filesystem::path&)> make;
    std::string reason;
  } rows[] = {
      {"missing", [](const auto&) {}, "the file does not exist"},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "it is a folder"},
#if !defined(_WIN32)
      {"fifo", [](const auto& p) { ASSERT_TRUE(test::MakeFifo(p)); }, "it is not a regular file"},
#endif
      {"seven bytes", [](const auto& p) { TiffBuilder().Truncate(7).WriteTo(p); },
       "the file is shorter than 8 bytes"},
      {"big-endian", [](const auto& p) { TiffBuilder().Header("MM", 42, 8).MinSize(64).WriteTo(p); },
       "the file does not begin with \"II\": it is not a little-endian TIFF file"},
      {"no 330",
       [](const auto& p) { TiffBuilder().Ifd(8, {{kExif, test::kLong, 1, 0x100}}).MinSize(0x200).WriteTo(p); },
       "IFD0 has no SubIFDs entry (tag 330)"},
      {"no 34665",
       [](const auto& p) { TiffBuilder().Ifd(8, {{kSubIfds, test::kLong, 1, 0x100}}).MinSize(0x200).WriteTo(p); },
       "IFD0 has no Exif IFD entry (tag 34665)"},
      {"no 330 nor 34665",
       [](const auto& p) { TiffBuilder().Ifd(8, {{256, test::kLong, 1, 0x100}}).MinSize(0x200).WriteTo(p); },
       "IFD0 has no SubIFDs entry (tag 330)"},
      {"cut inside IFD0",
       [](const auto& p) {
         // The first entry occupies bytes 10 to 21, so a cut at 20 falls inside it and the 330
         // entry at 22 is gone altogether. The reason still names the missing tag, with the cut
         // added as its cause.
         TiffBuilder().Ifd(8, {{254, test::kLong, 1, 0}, {kSubIfds, test::kLong, 1, 0x100}}).Truncate(20).WriteTo(p);
       },
       "IFD0 has no SubIFDs entry (tag 330) (IFD0 is cut short by the end of the file)"},
      {"cut inside IFD0 after 330",
       [](const auto& p) {
         // Tag 330 ends at byte 21 and survives; the cut at 32 falls in the filler entry (22 to
         // 33), before the Exif entry at 34. The filler's tag, one below the Exif tag, keeps the
         // entries in ascending order.
         TiffBuilder().Ifd(8, {{kSubIfds, test::kLong, 1, 0x100}, {kExif - 1, test::kLong, 1, 0}, {kExif, test::kLong, 1, 0x200}}).Truncate(32).WriteTo(p);
       },
       "IFD0 has no Exif IFD entry (tag 34665) (IFD0 is cut short by the end of the file)"},
      {"accepted", [](const auto& p) { Candidate(0x2000, 0x1000, 0x800, kLevel1Bytes).WriteTo(p); }, ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows share one folder and leave their files, folders or FIFO behind, so each gets a fresh
    // name: f0.zef, f1.zef and so on.
    const std::filesystem::path path = dir / std::string("f").append(std::to_string(n++)).append(".zef");
    row.make(path);
    const ProbeOpening opening = FileProbe::Open(path);
    EXPECT_EQ(opening.refusal, row.reason);
    EXPECT_EQ(opening.probe != nullptr, row.reason.empty());
    EXPECT_EQ(IsReason(opening.refusal), !row.reason.empty()) << "a reason of the table";
  }
  // Clearing the permission bits does not stop every user or system from reading, so this runs
  // only where it does.
  if (test::PermissionsLockFiles()) {
    // Otherwise an acceptable file, so the refusal can come only from the permissions.
    Candidate(0x2000, 0x1000, 0x800, kLevel1Bytes).WriteTo(dir / "locked.zef");
    std::filesystem::permissions(dir / "locked.zef", std::filesystem::perms::none);
    EXPECT_EQ(FileProbe::Open(dir / "locked.zef").refusal, "the file cannot be opened for reading");
  }
}

// Removing both files after Open tells the two paths apart: a sound order is answered from the
// offsets already kept, while a damaged one needs IFD1 and has to open the path again.
TEST(FileProbeDiagnoseTest, SoundOrderDoesNotOpenTheFileAgain) {
  TempDir dir;
  Candidate(0x2000, 0x1000, 0x800, kLevel1Bytes).WriteTo(dir / "sound.zef");
  Candidate(0x1000, 0x2000, 0x800, kLevel1Bytes).WriteTo(dir / "damaged.zef");
  auto sound = FileProbe::Open(dir / "sound.zef").probe;
  auto damaged = FileProbe::Open(dir / "damaged.zef").probe;
  ASSERT_NE(sound, nullptr);
  ASSERT_NE(damaged, nullptr);
  std::filesystem::remove(dir / "sound.zef");
  std::filesystem::remove(dir / "damaged.zef");
  EXPECT_EQ(sound->Diagnose(), ProbeVerdict::Clear);
  EXPECT_EQ(damaged->Diagnose(), ProbeVerdict::ReopenFailed);
}

// Here the path exists again but is no longer a regular file; that counts as a failed reopening,
// not as an unreadable IFD1, and leaves no source to take.
TEST(FileProbeDiagnoseTest, ReplacedByAFolderIsReopenFailed) {
  TempDir dir;
  Candidate(0x1000, 0x2000, 0x800, kLevel1Bytes).WriteTo(dir / "x.zef");
  auto probe = FileProbe::Open(dir / "x.zef").probe;
  ASSERT_NE(probe, nullptr);
  std::filesystem::remove(dir / "x.zef");
  std::filesystem::create_directory(dir / "x.zef");
  EXPECT_EQ(probe->Diagnose(), ProbeVerdict::ReopenFailed);
  EXPECT_EQ(probe->TakeSource(), nullptr);
}

// A damaged verdict hands on the file it read IFD1 from, once; the other
// verdicts hand on none.
TEST(FileProbeDiagnoseTest, DamagedVerdictKeepsTheFileItRead) {
  TempDir dir;
  const struct {
    const char* name;
    TiffBuilder file;
    ProbeVerdict verdict;
  } rows[] = {
      {"level 1", Candidate(0x1000, 0x2000, 0x800, kLevel1Bytes), ProbeVerdict::Level1},
      {"level 2", Candidate(0x1000, 0x2000, 0x800, {0x11, 0, 0xFE, 0, 4, 0, 1, 0}), ProbeVerdict::Level2},
      {"sound", Candidate(0x2000, 0x1000, 0x800, kLevel1Bytes), ProbeVerdict::Clear},
      {"IFD1 unreadable", Candidate(0x1000, 0x2000, 0x100000, {}), ProbeVerdict::Ifd1Unreadable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint8_t> bytes = row.file.Build();
    // The same name serves every row, because each pass removes the file before the next one
    // writes it.
    test::WriteFileBytes(dir / "x.zef", bytes);
    auto probe = FileProbe::Open(dir / "x.zef").probe;
    ASSERT_NE(probe, nullptr);
    // Has to run before TakeSource, as it is the step that opens the file to be handed on.
    ASSERT_EQ(probe->Diagnose(), row.verdict);
    // Whatever the name holds afterwards, the file handed on is the one read.
    std::filesystem::remove(dir / "x.zef");
    std::unique_ptr<SourceFile> source = probe->TakeSource();
    const bool damaged = row.verdict == ProbeVerdict::Level1 || row.verdict == ProbeVerdict::Level2;
    ASSERT_EQ(source != nullptr, damaged);
    // Null for damaged rows because the first call took ownership, and for the others because
    // there was nothing to take.
    EXPECT_EQ(probe->TakeSource(), nullptr);
    if (source) {
      std::vector<std::uint8_t> read;
      // The comparison needs the whole file from byte 0, wherever the reading of IFD1 left the
      // position.
      source->Seek(0);
      ASSERT_TRUE(source->ReadBytes(source->Size(), read));
      EXPECT_EQ(read, bytes);
    }
  }
}

}  // namespace
}  // namespace mendora
