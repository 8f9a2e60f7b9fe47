/*
 * Runs single files through the batch's triage with a scripted rebuilder in place of the real one,
 * and checks what comes back. The table tests write a file, hand it to ProcessDroppedFile with a
 * fixed clock, a run log and a BatchOutcome, then compare the report, the log's bytes, the tally
 * and the worst severity. The log is closed before it is read back. The later tests go below that
 * level, to FileTriage itself and to the mapping from a rebuild's result code to a file's outcome.
 */
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "batch/FileTriage.h"
#include "batch/OutcomeReason.h"
#include "io/Folder.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/SoundZef.h"

namespace mendora {
namespace {

using test::TempDir;
using test::TiffBuilder;

// The counts a batch must hold after just this one file. At most one of them is 1; they are all 0
// for a file skipped by its name and for a failure that stops the batch.
struct Tally {
  std::uint32_t recovered, unrecoverable, uncorrupted;
};

// One row of the outcome table: a file, what the rebuild returns, and what
// the batch must make of it.
struct OutcomeCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits.
  std::string name;
  const char* fileName;
  std::function<TiffBuilder()> file;
  // Counts only in rows with a rebuildLevel; the others carry kSuccess as a filler, since their
  // rebuilder must not be called.
  ResultCode rebuildCode;
  std::optional<RecoveryLevel> rebuildLevel;  // none: no rebuild may run
  MessageId message;
  std::vector<std::string> verdictLines;  // "{output}" stands for the repaired copy's path
  // Here "{output}" stands for the copy's file name alone, not for its whole path as in
  // verdictLines.
  std::string windowText;
  Tally tally;
  bool stops;
  bool failAtDestination = false;  // the rebuild's failure is the output's
};

// The piece after the last separator is kept even when empty: "a\r\nb\r\n" gives "a", "b" and "",
// which lets a test see that a block ends with its line end. `end` must not be empty, or the
// search would find it at the same place forever.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

class OutcomeTableTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTableTest, MessageLogBlockTallyAndStop) {
  const OutcomeCase& c = GetParam();
  // The expected block spells the time stamp out as text, so the time zone has to be settled
  // before the file is processed.
  test::UtcTimeZone utc;
  TempDir dir;
  const std::filesystem::path input = dir / c.fileName;
  if (c.file) c.file().WriteTo(input);  // none: nothing stands under the path

  test::ScriptedRebuilder rebuilder;
  rebuilder.fallback = c.rebuildCode;
  rebuilder.failAtDestination = c.failAtDestination;
  auto log = RunLog::Create(dir / "run.log");
  ASSERT_NE(log, nullptr);
  BatchOutcome batch;
  BatchRun run{Language::kEnglish, rebuilder, [] { return test::kStartTime; }, log.get(), batch};

  const FileReport report = ProcessDroppedFile(run, input);
  EXPECT_EQ(report.message, c.message);
  // The message has to agree with the outcome's own row as well as with this table, so the two
  // tables cannot drift apart unnoticed.
  EXPECT_EQ(report.message, RowOf(report.outcome).repairMessage);
  // The drive error is the one message that ends a batch, so `stops` is checked through it rather
  // than through a flag of the report.
  EXPECT_EQ(report.message == MessageId::kDriveError, c.stops);
  EXPECT_EQ(report.loggedCode != 0, RowOf(report.outcome).errorLine)
      << "an error line exactly where the table says";
  // Closed before ReadText below, so that the comparison sees the finished block.
  log->Close();

  std::filesystem::path output;
  // The copy's path is taken from the call the rebuilder received, not worked out again here; the
  // log and the window text are then held to that same path. Naming itself has its own test
  // further down.
  if (c.rebuildLevel) {
    ASSERT_EQ(rebuilder.calls.size(), 1u);
    EXPECT_EQ(rebuilder.calls[0].level, *c.rebuildLevel);
    EXPECT_EQ(rebuilder.calls[0].source, input);
    output = rebuilder.calls[0].output;
    EXPECT_EQ(output.parent_path(), dir.Path());
  } else {
    EXPECT_TRUE(rebuilder.calls.empty());
  }

  // The log block: time stamp, input path, verdict line(s), CR LF each.
  std::vector<std::string> expected = {"20240102 03:04:05", input.string()};
  for (std::string line : c.verdictLines) {
    if (line == "{output}") line = output.string();
    expected.push_back(line);
  }
  expected.push_back("");  // the block ends with its line end
  std::string logText = test::ReadText(dir / "run.log");
  // The log starts with the three bytes of a UTF-8 byte order mark. This is an ASSERT because the
  // next line cuts three bytes off unseen.
  ASSERT_EQ(logText.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(SplitLines(logText.substr(3), "\r\n"), expected);

  // The window shows only the copy's file name where the log gives its full path, hence filename()
  // here. The 8 is the length of "{output}".
  std::string window = c.windowText;
  if (const std::size_t at = window.find("{output}"); at != std::string::npos) {
    window.replace(at, 8, output.filename().string());
  }
  EXPECT_EQ(report.lines, std::string(c.fileName) + "\n  : " + window + "\n");
  EXPECT_EQ(report.text, window);
  // A rebuild that was tried and failed was given an output path too, but the report must not pass
  // it on: only a recovered file names a copy.
  EXPECT_EQ(report.output, c.message == MessageId::kRecovered ? output : std::filesystem::path());
  EXPECT_EQ(batch.tally.recovered, c.tally.recovered);
  EXPECT_EQ(batch.tally.unrecoverable, c.tally.unrecoverable);
  EXPECT_EQ(batch.tally.uncorrupted, c.tally.uncorrupted);
  // With a single file in the batch, the worst severity so far is that file's own.
  EXPECT_EQ(batch.worst, SeverityOf(report.outcome));
}

// These texts are compared character for character with what the window shows, so a change of
// wording in the program must be made here too.
const char* const kNotZef = "Skipped. The file is not an ZEF/ZEM file.";
const char* const kCannotOpen = "Skipped. Unable to open the ZEF/ZEM file.";
const char* const kNoNeed = "Skipped. There is no need for the file to be recovered.";
const char* const kUnrecoverable = "Error: Unable to recover the corrupted file.";
const char* const kDrive = "Unable to open the file in the corresponding drive.";

// A step that refuses what the source holds fails that file alone; one whose
// output failed (a full disk) ends the batch. Both log the step's own code.
OutcomeCase SourceStepFailure(ResultCode code, const char* hex) {
  // `hex` serves twice: it makes the row's name unique and it is the number in the log line. It is
  // written as the log prints it, without leading zeros, so kThumbnailFailed is "5".
  return {std::string("Source") + hex, "s.zef", test::DamagedLevel1, code, RecoveryLevel::Level1,
          MessageId::kUnrecoverable, {std::string("Recovery error. (") + hex + ")"},
          kUnrecoverable, {0, 1, 0}, false};
}
OutcomeCase DestinationStepFailure(ResultCode code, const char* hex) {
  // The same result code and log line as for a source failure, but nothing is tallied and the
  // batch stops. The last `true` is failAtDestination, the only input that differs between the two
  // kinds of row.
  OutcomeCase c = {std::string("Destination") + hex, "d.zef", test::DamagedLevel1, code, RecoveryLevel::Level1,
                   MessageId::kDriveError, {std::string("Recovery error. (") + hex + ")"},
                   kDrive, {0, 0, 0}, true, true};
  return c;
}

// The rows with std::nullopt also prove that triage decides without a rebuild. A name with the
// wrong extension is refused before the content counts: "img.zef.bak" holds a repairable file and
// is still skipped. A missing path is reported as missing even without an extension, so that test
// comes before the one on the name.
const OutcomeCase kOutcomes[] = {
    {"LongerExtension", "img.zef.bak", test::DamagedLevel1, ResultCode::kSuccess, std::nullopt, MessageId::kNotZefZem,
     {"Skiped. non-ZEF. "}, kNotZef, {0, 0, 0}, false},
    {"NoExtension", "img", test::DamagedLevel1, ResultCode::kSuccess, std::nullopt, MessageId::kNotZefZem,
     {"Skiped. non-ZEF. "}, kNotZef, {0, 0, 0}, false},
    {"SevenBytes", "short.zef", [] { return TiffBuilder().Truncate(7); }, ResultCode::kSuccess, std::nullopt,
     MessageId::kCannotOpen, {"Checked. non-ZEF. "}, kCannotOpen, {0, 1, 0}, false},
    {"NotTiff", "text.ZEM", [] { return TiffBuilder().Header("ab", 0x6463, 0x68676665).MinSize(99); },
     ResultCode::kSuccess, std::nullopt, MessageId::kCannotOpen, {"Checked. non-ZEF. "}, kCannotOpen, {0, 1, 0},
     false},
    {"Clear", "sound.zef", test::Sound, ResultCode::kSuccess, std::nullopt, MessageId::kNoRepairNeeded,
     {"Checked. Clear. "}, kNoNeed, {0, 0, 1}, false},
    // Out of order, and the IFD1 a repair starts from is not there.
    {"Ifd1Unreadable", "far.zef", test::Ifd1PastTheEnd, ResultCode::kSuccess, std::nullopt,
     MessageId::kUnrecoverable, {"Checked. Damaged. ", "Recovery error. (20000002)"}, kUnrecoverable,
     {0, 1, 0}, false},
    {"Level1Recovered", "IMG.ZEF", test::DamagedLevel1, ResultCode::kSuccess, RecoveryLevel::Level1,
     MessageId::kRecovered, {"Corrupted. Recovery OK. (L1) ", "{output}"},
     "Recovered. [{output}]", {1, 0, 0}, false},
    {"ZemWithLevel1Shape", "a.zem", test::DamagedLevel1, ResultCode::kSuccess, RecoveryLevel::Level1,
     MessageId::kRecovered, {"Corrupted. Recovery OK. (L1) ", "{output}"},
     "Recovered. [{output}]", {1, 0, 0}, false},
    {"Level2Recovered", "b.zef", test::DamagedLevel2, ResultCode::kSuccess, RecoveryLevel::Level2,
     MessageId::kRecovered, {"Corrupted. Recovery OK. (L2) ", "{output}"},
     "Recovered. [{output}]", {1, 0, 0}, false},
    {"NoLayout", "n.zef", test::DamagedLevel2, ResultCode::kNoLayout, RecoveryLevel::Level2, MessageId::kUnrecoverable,
     {"Recovery error. (30000001)"}, kUnrecoverable, {0, 1, 0}, false},
    // Result 3 is the output's whatever the rebuild says.
    {"OutputRefused", "o.zef", test::DamagedLevel1, ResultCode::kOpenFailed, RecoveryLevel::Level1,
     MessageId::kDriveError, {"Recovery error. (30000003)"}, kDrive, {0, 0, 0}, true},
    {"MissingPath", "gone.zef", nullptr, ResultCode::kSuccess, std::nullopt, MessageId::kPathMissing,
     {"Checked. Not found. "}, "The file or folder does not exist.", {0, 1, 0}, false},
    {"MissingPathWithoutExtension", "gone", nullptr, ResultCode::kSuccess, std::nullopt,
     MessageId::kPathMissing, {"Checked. Not found. "}, "The file or folder does not exist.",
     {0, 1, 0}, false},
    SourceStepFailure(ResultCode::kThumbnailFailed, "5"),
    SourceStepFailure(ResultCode::kHeaderWrite, "10000001"),
    SourceStepFailure(ResultCode::kIfd0, "10000002"),
    SourceStepFailure(ResultCode::kExif, "10000003"),
    SourceStepFailure(ResultCode::kMakerNote, "10000004"),
    SourceStepFailure(ResultCode::kInterop, "10000005"),
    SourceStepFailure(ResultCode::kIfd1, "10000006"),
    SourceStepFailure(ResultCode::kTail, "10000007"),
    SourceStepFailure(ResultCode::kClose, "10000008"),
    SourceStepFailure(ResultCode::kGps, "10000009"),
    DestinationStepFailure(ResultCode::kThumbnailFailed, "5"),
    DestinationStepFailure(ResultCode::kHeaderWrite, "10000001"),
    DestinationStepFailure(ResultCode::kIfd0, "10000002"),
    DestinationStepFailure(ResultCode::kExif, "10000003"),
    DestinationStepFailure(ResultCode::kMakerNote, "10000004"),
    DestinationStepFailure(ResultCode::kInterop, "10000005"),
    DestinationStepFailure(ResultCode::kIfd1, "10000006"),
    DestinationStepFailure(ResultCode::kTail, "10000007"),
    DestinationStepFailure(ResultCode::kClose, "10000008"),
    DestinationStepFailure(ResultCode::kGps, "10000009"),
    // The finished copy failed its check: discarded, counted, and the batch
    // goes on.
    {"UnsoundRepair", "u.zef", test::DamagedLevel1, ResultCode::kUnsoundRepair, RecoveryLevel::Level1,
     MessageId::kUnrecoverable, {"Recovery error. (30000002)"}, kUnrecoverable, {0, 1, 0}, false},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTableTest, ::testing::ValuesIn(kOutcomes),
                         [](const auto& p) { return p.param.name; });

// Files in the sound order that are damaged, and one out of order that no
// repair can mend: a repair batch calls them unrecoverable, with what is
// wrong as the reason, rather than sound.
struct DamageCase {
  // Becomes the test's name through the instantiation below, so letters and digits only, and no
  // duplicates.
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  std::string reason;  // empty: a sound file
  // The lines after the time stamp and path. The last one also tells the test which logged code to
  // expect.
  std::vector<std::string> verdictLines;
};

// Built on the first call and shared by all later ones. Callers get a const reference, so a case
// that wants to damage the file has to work on a copy.
const test::ZefFile& SoundFile() {
  static const test::ZefFile file = test::BuildSoundZef();
  return file;
}

// The common ending for damage found in a file that is in the sound order. A file whose IFD1
// cannot be read logs 20000002 instead.
const std::vector<std::string> kDamagedLines = {"Checked. Damaged. ", "Recovery error. (20000001)"};

std::vector<DamageCase> DamageCases() {
  const test::ZefFile& sound = SoundFile();
  // The sound file's length. Put into a directory entry as it is, or less 10, it makes a JPEG's
  // range run past the last byte while the rest of the file stays as built. That way each of the
  // two rows yields a single reason.
  const auto size = static_cast<std::uint32_t>(sound.bytes.size());
  return {
      {"Sound", [] { return SoundFile().bytes; }, "", {"Checked. Clear. "}},
      // Only a decode (--check) sees coded data that is wrong.
      {"SoundMarkersDamagedCodedData", [] { return test::SoundZefWithPreview(test::JpegDamage::kCodedData); },
       "", {"Checked. Clear. "}},
      {"HalfOfASoundFile",
       [] {
         // Cutting the file in two breaks several parts at once. The reason must list each of them
         // as a sentence of its own, joined by spaces, in the order given below.
         std::vector<std::uint8_t> bytes = SoundFile().bytes;
         bytes.resize(bytes.size() / 2);
         return bytes;
       },
       "Past the end of the file: the value of tag 50740 in IFD0. Past the end of the file: the "
       "preview JPEG. Past the end of the file: the SubIFD. Past the end of the file: the private "
       "data directory. Past the end of the file: the thumbnail JPEG.",
       kDamagedLines},
      {"PreviewPastTheEnd", [=] { return test::SoundZefWithEntryValue(8, 514, size); },
       "Past the end of the file: the preview JPEG.", kDamagedLines},
      {"ThumbnailPastTheEnd", [=] { return test::SoundZefWithEntryValue(sound.ifd1Offset, 513, size - 10); },
       "Past the end of the file: the thumbnail JPEG.", kDamagedLines},
      {"PreviewWithoutSoi", [] { return test::SoundZefWithPreview(test::JpegDamage::kNoSoi); },
       "The preview JPEG has no SOI marker.", kDamagedLines},
      {"PreviewWithoutSof", [] { return test::SoundZefWithPreview(test::JpegDamage::kNoSof); },
       "The preview JPEG has no SOF marker.", kDamagedLines},
      {"PreviewWithoutEoi", [] { return test::SoundZefWithPreview(test::JpegDamage::kNoEoi); },
       "The preview JPEG has no EOI marker.", kDamagedLines},
      {"ThumbnailAreaOfJunk",
       [] {
         test::ZefRecipe recipe;
         recipe.sound = true;
         recipe.preview = test::SmallPreview();
         return test::BuildZef(recipe).bytes;
       },
       "The thumbnail JPEG has no SOI marker.", kDamagedLines},
      {"Ifd1Unreadable",
       [] {
         // Two things set this case apart from the other damaged ones: its reason is a constant of
         // the program, and its code is 20000002.
         test::ZefRecipe recipe;
         recipe.ifd1Damage = test::Ifd1Damage::kPastEnd;
         return test::BuildZef(recipe).bytes;
       },
       std::string(kReasonIfd1Unreadable), {"Checked. Damaged. ", "Recovery error. (20000002)"}},
  };
}

class DamagedSourceTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSourceTest, UnrecoverableWithItsReason) {
  const DamageCase& c = GetParam();
  // An empty reason is the table's mark for a sound file; every expectation below is chosen by it.
  const bool sound = c.reason.empty();
  test::UtcTimeZone utc;
  TempDir dir;
  const std::filesystem::path input = dir / "IMG_0001.ZEF";
  test::WriteFileBytes(input, c.file());

  // Left without a scripted result, because any call to it fails the test: neither a sound file
  // nor one of these damaged ones may reach a rebuild.
  test::ScriptedRebuilder rebuilder;
  auto log = RunLog::Create(dir / "run.log");
  ASSERT_NE(log, nullptr);
  BatchOutcome batch;
  BatchRun run{Language::kEnglish, rebuilder, [] { return test::kStartTime; }, log.get(), batch};
  const FileReport report = ProcessDroppedFile(run, input);
  log->Close();

  EXPECT_TRUE(rebuilder.calls.empty());
  EXPECT_EQ(report.outcome, sound ? FileOutcome::kSound : FileOutcome::kUnrecoverable);
  EXPECT_EQ(report.message, sound ? MessageId::kNoRepairNeeded : MessageId::kUnrecoverable);
  EXPECT_EQ(report.text, sound ? kNoNeed : kUnrecoverable);
  EXPECT_EQ(report.reason, c.reason);
  // The expected code is read off the row's last verdict line: "(20000002)" means
  // kIfd1UnreadableCode, any other damaged row kDamagedSourceCode. A sound file logs no code, so
  // 0.
  EXPECT_EQ(report.loggedCode, sound ? 0u
                               : c.verdictLines.back() == "Recovery error. (20000002)"
                                   ? kIfd1UnreadableCode
                                   : kDamagedSourceCode);
  EXPECT_TRUE(report.output.empty());

  std::vector<std::string> expected = {"20240102 03:04:05", input.string()};
  expected.insert(expected.end(), c.verdictLines.begin(), c.verdictLines.end());
  expected.push_back("");
  // Skips the log's three-byte mark, as in the outcome table's test.
  EXPECT_EQ(SplitLines(test::ReadText(dir / "run.log").substr(3), "\r\n"), expected);

  EXPECT_EQ(batch.tally.recovered, 0u);
  EXPECT_EQ(batch.tally.unrecoverable, sound ? 0u : 1u);
  EXPECT_EQ(batch.tally.uncorrupted, sound ? 1u : 0u);
  EXPECT_EQ(batch.worst, sound ? Severity::kGood : Severity::kProblem);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSourceTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FileTriageTest, RecoveredNameIsTheRepairedCopysFileName) {
  TempDir dir;
  test::DamagedLevel1().WriteTo(dir / "IMG.ZEF");
  // Takes the first choice of name. The copy must then go to "IMG_recovered(1).ZEF", with the
  // number before the extension and the extension's case kept, and leave this file alone.
  test::WriteFileBytes(dir / "IMG_recovered.ZEF", std::vector<std::uint8_t>{1});
  test::ScriptedRebuilder rebuilder;
  FileTriage triage(rebuilder, test::kStartTime);
  const TriageResult result = triage.Process(dir / "IMG.ZEF");
  EXPECT_EQ(result.message, MessageId::kRecovered);
  EXPECT_EQ(result.displayName, "IMG_recovered(1).ZEF");
  EXPECT_EQ(result.output, dir / "IMG_recovered(1).ZEF");
  ASSERT_EQ(rebuilder.calls.size(), 1u);
  EXPECT_EQ(rebuilder.calls[0].output, dir / "IMG_recovered(1).ZEF");
}

// A damaged file whose copy's name, NAME_recovered.EXT, ten longer than
// NAME.EXT, would be longer than a name may be (255 bytes here) fails alone
// with its reason and code before anything is written; the next file is
// repaired. A name that just fits is repaired.
struct NameLengthCase {
  // At least 5, since the stem is made of length - 4 letters.
  std::size_t length;  // of the damaged file's name, ".zef" included
  bool fits;           // its copy's name fits its folder
};

std::vector<NameLengthCase> NameLengthCases() {
  std::vector<NameLengthCase> cases;
  // The suffix "_recovered" adds ten bytes, so 245 gives a copy's name of exactly 255 and fits,
  // while 246 gives 256 and does not. The loop ends at 255 because a longer damaged file could not
  // be created either.
  for (std::size_t length = 240; length <= 255; ++length) cases.push_back({length, length <= 245});
  return cases;
}

class NameLengthTest : public ::testing::TestWithParam<NameLengthCase> {};

TEST_P(NameLengthTest, ACopyWhoseNameIsTooLongFailsAloneBeforeAnythingIsWritten) {
  const NameLengthCase& c = GetParam();
  test::UtcTimeZone utc;
  TempDir dir;
  ASSERT_EQ(LongestNameIn(dir.Path()), 255u) << "the table is for names of up to 255";
  // Four bytes go to ".zef". For length 245 the stem is 241 letters, and the copy's name is 241 +
  // 10 + 4 = 255.
  const std::string stem(c.length - 4, 'n');
  const std::filesystem::path input = dir / (stem + ".zef");
  test::DamagedLevel1().WriteTo(input);
  // A second file that needs a repair, so that a batch which stopped at the long name, or left it
  // half done, would show.
  test::DamagedLevel1().WriteTo(dir / "next.zef");

  test::ScriptedRebuilder rebuilder;
  auto log = RunLog::Create(dir / "run.log");
  ASSERT_NE(log, nullptr);
  BatchOutcome batch;
  BatchRun run{Language::kEnglish, rebuilder, [] { return test::kStartTime; }, log.get(), batch};
  const FileReport report = ProcessDroppedFile(run, input);
  const FileReport next = ProcessDroppedFile(run, dir / "next.zef");
  log->Close();

  EXPECT_EQ(next.outcome, FileOutcome::kRecovered) << "the batch goes on";
  const std::string logText = test::ReadText(dir / "run.log");
  // Both files are recovered in this case; the checks after the return are for names that do not
  // fit.
  if (c.fits) {
    EXPECT_EQ(report.outcome, FileOutcome::kRecovered);
    EXPECT_EQ(report.output, dir / (stem + "_recovered.zef"));
    EXPECT_EQ(batch.tally.recovered, 2u);
    return;
  }
  EXPECT_EQ(report.outcome, FileOutcome::kUnrecoverable);
  EXPECT_EQ(report.message, MessageId::kUnrecoverable);
  EXPECT_EQ(report.text, kUnrecoverable);
  EXPECT_EQ(report.loggedCode, kNameTooLongCode);
  EXPECT_EQ(report.reason, "the repaired copy's name would be longer than a name may be");
  EXPECT_TRUE(report.output.empty());
  // The verdict line still tells the level that was found, then the error line gives the code, so
  // the log shows that the name and not the damage was the obstacle.
  EXPECT_NE(logText.find(input.string() +
                         "\r\nCorrupted. Name too long. (L1) \r\nRecovery error. (20000003)\r\n"),
            std::string::npos)
      << logText;
  ASSERT_EQ(rebuilder.calls.size(), 1u) << "no repair was begun for it";
  EXPECT_EQ(rebuilder.calls[0].source, dir / "next.zef");
  // No file for the long name's copy may appear, not even an empty one. The names are expected in
  // byte order: '.' comes before '_', and "ne" before "nn".
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"next.zef", "next_recovered.zef",
                                                  input.filename().string(), "run.log"}));
  EXPECT_EQ(batch.tally.unrecoverable, 1u);
  EXPECT_EQ(batch.tally.recovered, 1u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NameLengthTest, ::testing::ValuesIn(NameLengthCases()),
                         [](const auto& p) { return "Name" + std::to_string(p.param.length); });

// The copy's name is tried before the folder of the copies is made: a file
// whose copy could have no name makes nothing there.
TEST(FileTriageTest, ANameTooLongMakesNoFolderOfTheCopies) {
  TempDir dir;
  // 254 bytes, which is still a valid name, but the copy's would have 264.
  const std::filesystem::path input = dir / (std::string(250, 'n') + ".zef");
  test::DamagedLevel1().WriteTo(input);
  test::ScriptedRebuilder rebuilder;
  // Neither "out" nor "sub" exists, so the limit on names has to be found without the folder. With
  // two levels missing, the check on "out" at the end also catches a parent made on the way.
  FileTriage triage(rebuilder, test::kStartTime, nullptr, RepairTarget{dir / "out" / "sub"});
  const TriageResult result = triage.Process(input);
  EXPECT_EQ(result.loggedCode, kNameTooLongCode);
  EXPECT_TRUE(rebuilder.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// A failed rebuild names no repaired copy and passes the rebuild's reason on.
TEST(FileTriageTest, NoOutputAfterAFailedRebuild) {
  TempDir dir;
  test::DamagedLevel1().WriteTo(dir / "a.zef");
  test::ScriptedRebuilder rebuilder;
  // A failure on the source's side, so the outcome is unrecoverable rather than a failed write.
  rebuilder.fallback = ResultCode::kNoLayout;
  FileTriage triage(rebuilder, test::kStartTime);
  const TriageResult result = triage.Process(dir / "a.zef");
  EXPECT_EQ(result.outcome, FileOutcome::kUnrecoverable);
  EXPECT_TRUE(result.displayName.empty());
  EXPECT_TRUE(result.output.empty());
  EXPECT_EQ(result.reason, test::ScriptedRebuilder::kScriptedFailure);
}

// A failed reopen, and a verdict that comes without the file it was made
// from (nothing to repair from or to vouch for), log the reopen's code.
TEST(FileTriageTest, ReopenFailedLogsItsOwnCode) {
  // A null file is passed with each verdict. Clear would otherwise report a sound file and the two
  // levels would start a repair; without the file all of them must end as the failed reopen does.
  for (const ProbeVerdict verdict : {ProbeVerdict::ReopenFailed, ProbeVerdict::Clear,
                                     ProbeVerdict::Level1, ProbeVerdict::Level2}) {
    SCOPED_TRACE(static_cast<int>(verdict));
    test::ScriptedRebuilder rebuilder;
    FileTriage triage(rebuilder, test::kStartTime);
    const TriageResult result = triage.ReportVerdict(verdict, "/d/x.zef", nullptr);
    EXPECT_EQ(result.outcome, FileOutcome::kUnrecoverable);
    EXPECT_EQ(result.message, MessageId::kUnrecoverable);
    EXPECT_EQ(result.logText, "Recovery error. (20000000)");
    EXPECT_EQ(result.loggedCode, kReopenFailedCode);
    EXPECT_TRUE(rebuilder.calls.empty());
  }
}

// Every result code a rebuild can give, from either side: a failure of the
// source lets the batch go on, one of the destination ends it (result 3
// always is one); each code logs a number of its own, so the run log tells
// them apart.
TEST(FileTriageTest, RebuildOutcomeOfEveryResultCode) {
  // The numbers are the ones the log prints in hexadecimal: 0x10000001 here is "(10000001)" in the
  // outcome table. A new result code needs a row here to be covered.
  const struct {
    ResultCode code;
    std::uint32_t loggedCode;
  } rows[] = {{ResultCode::kSuccess, 0},
              {ResultCode::kNoLayout, 0x30000001},
              {ResultCode::kUnsoundRepair, 0x30000002},
              {ResultCode::kOpenFailed, 0x30000003},
              {ResultCode::kThumbnailFailed, 5},
              {ResultCode::kHeaderWrite, 0x10000001},
              {ResultCode::kIfd0, 0x10000002},
              {ResultCode::kExif, 0x10000003},
              {ResultCode::kMakerNote, 0x10000004},
              {ResultCode::kInterop, 0x10000005},
              {ResultCode::kIfd1, 0x10000006},
              {ResultCode::kTail, 0x10000007},
              {ResultCode::kClose, 0x10000008},
              {ResultCode::kGps, 0x10000009}};
  // Starts with the codes triage logs without any rebuild. A size of 4 proves that they differ
  // from one another; the inserts below then prove that no rebuild code repeats one of them or
  // another row's.
  std::set<std::uint32_t> logged = {kReopenFailedCode, kDamagedSourceCode, kIfd1UnreadableCode,
                                    kNameTooLongCode};
  EXPECT_EQ(logged.size(), 4u);
  for (const auto& row : rows) {
    SCOPED_TRACE(CodeNumber(row.code));
    for (const bool destination : {false, true}) {
      SCOPED_TRACE(destination ? "destination" : "source");
      const RebuildOutcome outcome = RebuildOutcomeOf({row.code, "why", destination});
      // Success is tested first, so it stays a recovery even with the destination flag set. After
      // that either the flag or kOpenFailed makes a write failure: kOpenFailed with `destination`
      // false still gives kWriteFailed.
      const FileOutcome expected = row.code == ResultCode::kSuccess ? FileOutcome::kRecovered
                                   : destination || row.code == ResultCode::kOpenFailed
                                       ? FileOutcome::kWriteFailed
                                       : FileOutcome::kUnrecoverable;
      EXPECT_EQ(outcome.outcome, expected);
      EXPECT_EQ(outcome.loggedCode, row.loggedCode);
      EXPECT_EQ(RowOf(outcome.outcome).errorLine, row.code != ResultCode::kSuccess);
    }
    // Outside the inner loop on purpose: both sides log the same number for a code, so a second
    // insert would fail. Success is left out because its 0 means that nothing is logged.
    if (row.code != ResultCode::kSuccess) {
      EXPECT_TRUE(logged.insert(row.loggedCode).second) << "logged once only";
    }
  }
}

}  // namespace
}  // namespace mendora
