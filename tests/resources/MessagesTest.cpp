/*
 * Holds the message and reason tables against lists written out here by hand, which pair each id
 * with the printf conversions its text takes. Conversions pulls the conversions out of a format,
 * and both languages are compared with the same list, so a translation cannot drop, reorder or
 * reformat an argument unnoticed. The ids are compared as sets in both directions, so a new id
 * needs a line in kEveryId or kEveryReason as well as in its table. Further tests pin exact texts,
 * and the way an English reason is turned back into its id's Japanese text.
 */
#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "resources/MessageFormats.h"
#include "resources/Messages.h"
#include "resources/Reasons.h"

namespace mendora {
namespace {

// The table tests loop over this array, so a further language would be tested only once it is
// listed here.
constexpr Language kLanguages[] = {Language::kEnglish, Language::kJapanese};

// The printf conversions of `format` in order ("%s", "% 4d", "%zu", ...);
// "%%" is no conversion.
std::vector<std::string> Conversions(std::string_view format) {
  // Traced on "100%% of %s": the '%' at 3 ends at the '%' at 4 and is dropped, the search goes on
  // at 5, finds the '%' at 9, and its 's' at 10 gives the one conversion "%s".
  std::vector<std::string> conversions;
  for (std::size_t at = format.find('%'); at != std::string_view::npos;
       at = format.find('%', at)) {
    // Flags, widths and length letters such as 'z' are not in the set, so the search runs over
    // them to the letter that ends the conversion: "% 4d" ends at its 'd' and "%zu" at its 'u'.
    // The '%' in the set lets "%%" end at its second character.
    const std::size_t end = format.find_first_of("diouxXcsfFeEgGaApn%", at + 1);
    if (end == std::string_view::npos) {
      conversions.emplace_back(format.substr(at));  // unfinished: never matches a table
      break;
    }
    // Only a '%' directly after the first one is a literal percent sign. With anything between the
    // two, as in "% %", the piece is kept as a conversion, and since neither list holds such a
    // piece the comparison fails.
    if (format[end] != '%' || end != at + 1) {
      conversions.emplace_back(format.substr(at, end + 1 - at));
    }
    // Going on after the ending character keeps the second '%' of a "%%" from being taken for the
    // start of a new conversion.
    at = end + 1;
  }
  return conversions;
}

// Every id with the conversions its text takes, which are the parameters of
// its function in Messages.h.
struct IdConversions {
  MessageId id;
  // In the order of the arguments and spelled exactly as in the format: "%4d" would not match "%
  // 4d", though both take an int.
  std::vector<std::string> conversions;
};
// The order of the lines has no effect, as the tests either walk the list or put its ids into a
// set. An entry with an empty list also states that MessageText gives this id's text; an entry
// with conversions states that it gives none.
const std::vector<IdConversions> kEveryId = {
    {MessageId::kAbout, {"%s"}},
    {MessageId::kDropPrompt, {}},
    {MessageId::kRecovered, {"%s"}},
    {MessageId::kNoRepairNeeded, {}},
    {MessageId::kUnrecoverable, {}},
    {MessageId::kCannotOpen, {}},
    {MessageId::kNotZefZem, {}},
    {MessageId::kCompleted, {}},
    {MessageId::kDriveError, {}},
    {MessageId::kClose, {}},
    {MessageId::kSummary, {"% 4d", "% 4d", "% 4d"}},
    {MessageId::kStopped, {}},
    {MessageId::kNoRawFiles, {"%s"}},
    {MessageId::kUnreadableFolder, {"%s", "%s"}},
    {MessageId::kProgress, {"%zu", "%zu", "%s", "%s", "%s", "%s"}},
    {MessageId::kCheckSound, {}},
    {MessageId::kCheckLevel1, {}},
    {MessageId::kCheckLevel2, {}},
    {MessageId::kCheckDamaged, {}},
    {MessageId::kFindingPastEnd, {"%s"}},
    {MessageId::kFindingPreview, {}},
    {MessageId::kFindingThumbnail, {}},
    {MessageId::kCheckSummary, {"% 4d", "% 4d", "% 4d"}},
    {MessageId::kCheckCompleted, {}},
    {MessageId::kCheckStopped, {}},
    {MessageId::kAddFiles, {}},
    {MessageId::kAddFolder, {}},
    {MessageId::kStop, {}},
    {MessageId::kFileInHand, {"%zu", "%zu", "%s"}},
    {MessageId::kOpenFolder, {}},
    {MessageId::kShowLog, {}},
    {MessageId::kRepair, {}},
    {MessageId::kStopAndClose, {}},
    {MessageId::kFailuresFound, {"%u"}},
    {MessageId::kFileFilter, {}},
    {MessageId::kAllFiles, {}},
    {MessageId::kColumnFile, {}},
    {MessageId::kColumnOutcome, {}},
    {MessageId::kChecked, {"%zu"}},
    {MessageId::kDescription, {}},
    {MessageId::kFilesArgument, {}},
    {MessageId::kWaiting, {"%zu"}},
    {MessageId::kOutOfMemory, {}},
    {MessageId::kLogWriteFailed, {"%s"}},
    {MessageId::kOk, {}},
    {MessageId::kVersion, {"%s"}},
    {MessageId::kCheckOutOfOrderDamaged, {}},
    {MessageId::kDriveStopped, {}},
    {MessageId::kPathMissing, {}},
    {MessageId::kStopping, {}},
    {MessageId::kNeedsAttention, {}},
    {MessageId::kFindingPreviewStructure, {"%s"}},
    {MessageId::kFindingThumbnailStructure, {"%s"}},
    {MessageId::kAlreadyRecovered, {"%s"}},
    {MessageId::kSaveCopiesTo, {}},
    {MessageId::kRepairAgain, {}},
    {MessageId::kBesideOriginals, {}},
    {MessageId::kColumnStatus, {}},
    {MessageId::kColumnFolder, {}},
    {MessageId::kColumnCopy, {}},
    {MessageId::kKindGood, {}},
    {MessageId::kKindSkipped, {}},
    {MessageId::kKindNeedsRepair, {}},
    {MessageId::kKindFailed, {}},
    {MessageId::kClear, {}},
    {MessageId::kProblemsOnly, {}},
    {MessageId::kKindCounts, {"%zu", "%zu", "%zu", "%zu"}},
    {MessageId::kNextProblem, {}},
    {MessageId::kShowInFolder, {}},
    {MessageId::kOpen, {}},
    {MessageId::kCopyPath, {}},
    {MessageId::kRepairRowAgain, {}},
    {MessageId::kRunning, {}},
    {MessageId::kStoppingAfter, {"%s"}},
    {MessageId::kNotProcessed, {"%zu"}},
    {MessageId::kDropWaitingToo, {"%zu"}},
    {MessageId::kRepairFiles, {"%zu"}},
    {MessageId::kCheckedNone, {"%zu"}},
    {MessageId::kNothingOpens, {"%s"}},
    {MessageId::kDetailPath, {}},
    {MessageId::kDetailReason, {}},
    {MessageId::kDetailLogLine, {}},
    {MessageId::kHelpStopSignals, {}},
    {MessageId::kHelpStopKeys, {}},
    {MessageId::kHelpExitStopSignals, {}},
    {MessageId::kHelpExitStopKeys, {}},
    {MessageId::kHelpSlashQuestion, {}},
    {MessageId::kStoppingKeys, {}},
    {MessageId::kWindowHelpOption, {}},
    {MessageId::kWindowVersionOption, {}},
    {MessageId::kPermissionDenied, {}},
    {MessageId::kTooManyOpenFiles, {}},
    {MessageId::kPathTooLong, {}},
    {MessageId::kLinkLoop, {}},
    {MessageId::kInputOutputError, {}},
};

TEST(MessagesTest, TheTableHoldsEveryIdOnce) {
  // A vector, not a set, so that an id listed twice is still visible: the set built from it would
  // then be the smaller of the two.
  const std::vector<MessageId> ids = MessageIds();
  const std::set<MessageId> inTable(ids.begin(), ids.end());
  EXPECT_EQ(inTable.size(), ids.size()) << "an id stands twice in the table";
  std::set<MessageId> expected;
  for (const IdConversions& entry : kEveryId) expected.insert(entry.id);
  // Equality fails both for an id that the table lacks and for one that the table has but kEveryId
  // does not.
  EXPECT_EQ(inTable, expected);
}

// Both languages have every text, with the same conversions in the same
// order; MessageText gives exactly the texts without conversions.
TEST(MessagesTest, BothLanguagesTakeTheSameArguments) {
  for (const IdConversions& entry : kEveryId) {
    // The id's number in the trace tells which entry failed, as the loop runs all of them in one
    // test.
    SCOPED_TRACE(static_cast<int>(entry.id));
    for (Language language : kLanguages) {
      SCOPED_TRACE(language == Language::kJapanese ? "Japanese" : "English");
      const std::string_view format = MessageFormat(language, entry.id);
      EXPECT_FALSE(format.empty());
      // Each language is compared with the list rather than with the other language, so a slip
      // made the same way in both is caught too.
      EXPECT_EQ(Conversions(format), entry.conversions);
      // A text that takes arguments must come back empty here, so that a caller who forgets the
      // arguments cannot show a raw "%s" to the user.
      EXPECT_EQ(MessageText(language, entry.id),
                entry.conversions.empty() ? std::string(format) : std::string());
    }
  }
}

TEST(MessagesTest, AnUnknownIdHasNoText) {
  // This must stay a number that no MessageId has. Should the enum grow to include it, the lookups
  // below would find a text and the test would fail; move the number up then.
  const auto unknown = static_cast<MessageId>(108);
  for (Language language : kLanguages) {
    EXPECT_TRUE(MessageFormat(language, unknown).empty());
    EXPECT_TRUE(MessageText(language, unknown).empty());
  }
}

TEST(MessagesTest, PlainTexts) {
  EXPECT_EQ(MessageText(Language::kEnglish, MessageId::kCompleted),
            "The recovery process has been completed.");
  EXPECT_EQ(MessageText(Language::kJapanese, MessageId::kCompleted), "修復処理を完了しました。");
  // The filter spells each pattern in lower and upper case, so that both are found where patterns
  // are matched by case.
  EXPECT_EQ(MessageText(Language::kEnglish, MessageId::kFileFilter),
            "ZEF/ZEM files (*.zef *.zem *.ZEF *.ZEM)");
}

// Each function with arguments, in both languages: the exact text.
TEST(MessagesTest, TextsWithArguments) {
  constexpr Language en = Language::kEnglish;
  constexpr Language ja = Language::kJapanese;
  // Where a case passes several arguments they differ from one another, as in 12, 3, 456 or 380,
  // 7, 0, 3, so two arguments swapped on the way into the format change the text and fail the
  // case.
  const struct {
    // An owned string, as the texts are built while the array is filled and compared only
    // afterwards. In the summaries "% 4d" pads to four places and keeps one for the sign: 12
    // becomes two spaces and "12", while 12345 outgrows the width and still gets one space in
    // front.
    std::string text;
    // The summary counts come in unsigned but are printed by a signed conversion, so they stop at
    // INT_MAX: 2147483648 and UINT_MAX both read 2147483647, and INT_MAX itself is unchanged.
    // FailuresFoundText has "%u" instead and prints UINT_MAX in full, as 4294967295.
    std::string_view expected;
  } cases[] = {
      {AboutText(en, kProductTitle), "About Mendora"},
      {AboutText(ja, kProductTitle), "Mendora について"},
      {RecoveredText(en, "a_recovered.zef"), "Recovered. [a_recovered.zef]"},
      {RecoveredText(ja, "写真_recovered.ZEF"), "修復済み。 [写真_recovered.ZEF]"},
      {AlreadyRecoveredText(en, "a_recovered(1).zef"),
       "Skipped. Already recovered as a_recovered(1).zef."},
      {AlreadyRecoveredText(ja, "写真_recovered.ZEF"), "スキップ: 写真_recovered.ZEF として修復済みです。"},
      {SummaryText(en, 12, 3, 456),
       "Recovered files :   12.\nUnrecoverable files :    3.\nUncorrupted files :  456."},
      {SummaryText(en, 0, 12345, UINT_MAX),
       "Recovered files :    0.\nUnrecoverable files :  12345.\n"
       "Uncorrupted files :  2147483647."},
      {SummaryText(ja, 12, 3, 456),
       "修復に成功したファイルの数\t\t  12\n修復できなかったファイルの数\t\t   3\n"
       "修復の必要がなかったファイルの数\t 456"},
      {SummaryText(ja, 0, 12345, 2147483648u),
       "修復に成功したファイルの数\t\t   0\n修復できなかったファイルの数\t\t 12345\n"
       "修復の必要がなかったファイルの数\t 2147483647"},
      {NoRawFilesText(en, "/photos/empty"),
       "No ZEF/ZEM files were found in the folder /photos/empty."},
      {NoRawFilesText(ja, "/photos/empty"),
       "フォルダー /photos/empty にZEF/ZEMファイルが見つかりませんでした。"},
      {UnreadableFolderText(en, "/photos/locked", "permission denied"),
       "Unable to read the folder /photos/locked: permission denied."},
      {UnreadableFolderText(ja, "/photos/locked", "アクセスが拒否されました"),
       "フォルダー /photos/locked を読み取ることができませんでした (アクセスが拒否されました)。"},
      {ProgressText(en, 3, 120, "43.1 MB", "1.1 GB", "21.6 MB/s", "0:53"),
       "File 3 of 120, 43.1 MB of 1.1 GB, 21.6 MB/s, 0:53 left"},
      {ProgressText(ja, 3, 120, "43.1 MB", "1.1 GB", "21.6 MB/s", "0:53"),
       "ファイル 3 / 120、43.1 MB / 1.1 GB、21.6 MB/s、残り 0:53"},
      {FindingPastEndText(en, "strip 0 of the SubIFD"),
       "Past the end of the file: strip 0 of the SubIFD."},
      {FindingPastEndText(ja, "strip 0 of the SubIFD"),
       "ファイルの終わりを越えています: strip 0 of the SubIFD。"},
      {FindingPreviewStructureText(en, "EOI"), "The preview JPEG has no EOI marker."},
      {FindingPreviewStructureText(ja, "EOI"), "プレビューJPEGにEOIマーカーがありません。"},
      {FindingThumbnailStructureText(en, "SOI"), "The thumbnail JPEG has no SOI marker."},
      {FindingThumbnailStructureText(ja, "SOF"), "サムネイルJPEGにSOFマーカーがありません。"},
      {CheckSummaryText(en, 7, 0, UINT_MAX),
       "Sound files :    7.\nFiles that need a repair :    0.\n"
       "Damaged or unreadable files :  2147483647."},
      {CheckSummaryText(ja, 7, 0, INT_MAX),
       "正常なファイルの数\t\t\t   7\n修復が必要なファイルの数\t\t   0\n"
       "破損・読み取り不可のファイルの数\t 2147483647"},
      {FileInHandText(en, 1, 2, "a.zef"), "File 1 of 2: a.zef"},
      {FileInHandText(ja, 1, 2, "a.zef"), "ファイル 1 / 2: a.zef"},
      {FailuresFoundText(en, 3), "Failed: 3 file(s) could not be recovered."},
      {FailuresFoundText(ja, UINT_MAX), "失敗: 4294967295 個のファイルを修復できませんでした。"},
      {CheckedText(en, 5),
       "Checked 5 file(s); nothing has been written. Press Repair to recover them."},
      {CheckedText(ja, 5),
       "5 個のファイルを診断しました (何も書き込んでいません)。"
       "修復するには「修復」を押してください。"},
      {WaitingText(en, 2), "2 more drop(s) waiting."},
      {WaitingText(ja, 2), "ほかに 2 件のドロップが待機中です。"},
      {LogWriteFailedText(en, "/photos/Mendora.log"),
       "Unable to write the run log /photos/Mendora.log."},
      {LogWriteFailedText(ja, "/photos/Mendora.log"),
       "ログファイル /photos/Mendora.log に書き込めませんでした。"},
      {KindCountsText(en, 380, 7, 0, 3), "380 OK, 7 skipped, 0 need repair, 3 failed"},
      {KindCountsText(ja, 380, 7, 0, 3), "正常 380 ・ スキップ 7 ・ 要修復 0 ・ 失敗 3"},
      {StoppingAfterText(en, "IMG_0001.ZEF"), "Stopping after IMG_0001.ZEF..."},
      {StoppingAfterText(ja, "IMG_0001.ZEF"), "IMG_0001.ZEF の後で中止します..."},
      {NotProcessedText(en, 397), "397 file(s) were not processed."},
      {NotProcessedText(ja, 397), "397 個のファイルは処理されませんでした。"},
      {DropWaitingTooText(en, 2),
       "The batch stops after the file in hand. Drop the 2 drop(s) waiting too?"},
      {DropWaitingTooText(ja, 2),
       "処理中のファイルの後で中止します。待機中の 2 件のドロップも取り消しますか?"},
      {RepairFilesText(en, 3), "Repair 3 File(s)"},
      {RepairFilesText(ja, 3), "3 個のファイルを修復"},
      {CheckedNoneText(en, 4), "Checked 4 file(s); none needs a repair. Nothing has been written."},
      {CheckedNoneText(ja, 4),
       "4 個のファイルを診断しました。修復が必要なファイルはありません (何も書き込んでいません)。"},
      {NothingOpensText(en, "/photos/Mendora.log"), "No program could open /photos/Mendora.log."},
      {NothingOpensText(ja, "/photos"), "/photos を開くことのできるプログラムがありません。"},
      {VersionText(en, "1.0.00.07060"), "Version 1.0.00.07060"},
      {VersionText(ja, "1.0.00.07060"), "バージョン 1.0.00.07060"},
  };
  // No trace is needed: a failure prints both texts, which shows the case.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A "%s" argument is text up to its first NUL, and its own length otherwise:
// a view into a longer string gives only its own characters.
TEST(MessagesTest, TextArgumentsAreTheirViewOnly) {
  // The first 15 characters are exactly "a_recovered.zef", and the next one is a space, not a NUL.
  // Handing the view's data pointer straight to "%s" would run on into " and more".
  const std::string_view name = std::string_view("a_recovered.zef and more").substr(0, 15);
  EXPECT_EQ(RecoveredText(Language::kEnglish, name), "Recovered. [a_recovered.zef]");
  // The length of 3 is given because a view made from the literal alone would already end at the
  // NUL. So the function receives 'a', NUL and 'b', and the text must stop after the 'a'.
  EXPECT_EQ(RecoveredText(Language::kEnglish, std::string_view("a\0b", 3)), "Recovered. [a]");
}

// Every reason id with the conversions its texts take: none, or the one "%s"
// of a composed reason.
struct ReasonConversions {
  ReasonId id;
  // Spelled as in IdConversions, and compared with the reason's text in each language.
  std::vector<std::string> conversions;
};
// Only kPreviewUndecodableWords takes an argument: the words that say why the preview could not be
// decoded. As with kEveryId, the order of the lines has no effect.
const std::vector<ReasonConversions> kEveryReason = {
    {ReasonId::kPathMissing, {}},
    {ReasonId::kNotZefZemName, {}},
    {ReasonId::kReopenFailed, {}},
    {ReasonId::kIfd1Unreadable, {}},
    {ReasonId::kLevel1, {}},
    {ReasonId::kLevel2, {}},
    {ReasonId::kNameTooLong, {}},
    {ReasonId::kNoOutputFolder, {}},
    {ReasonId::kUnknownSystemFailure, {}},
    {ReasonId::kFileDoesNotExist, {}},
    {ReasonId::kIsAFolder, {}},
    {ReasonId::kNotARegularFile, {}},
    {ReasonId::kCannotOpenForReading, {}},
    {ReasonId::kShorterThan8Bytes, {}},
    {ReasonId::kNoByteOrderMark, {}},
    {ReasonId::kNoSubIfdsEntry, {}},
    {ReasonId::kNoExifEntry, {}},
    {ReasonId::kNoSubIfdsEntryCutShort, {}},
    {ReasonId::kNoExifEntryCutShort, {}},
    {ReasonId::kShorterThanHeader, {}},
    {ReasonId::kNotLittleEndianTiff, {}},
    {ReasonId::kIfd0PastEnd, {}},
    {ReasonId::kIfd0NoEntries, {}},
    {ReasonId::kIfd0NoSubIfd, {}},
    {ReasonId::kIfd0NoExif, {}},
    {ReasonId::kIfd0NoPrintIm, {}},
    {ReasonId::kExifPastEnd, {}},
    {ReasonId::kExifNoMakerNote, {}},
    {ReasonId::kExifNoInterop, {}},
    {ReasonId::kMakerNotePastEnd, {}},
    {ReasonId::kIfd0NoPrivateData, {}},
    {ReasonId::kPrivateDataPastEnd, {}},
    {ReasonId::kPrivateDataNoRawIfd, {}},
    {ReasonId::kRawIfdPastEnd, {}},
    {ReasonId::kNoRawIfd, {}},
    {ReasonId::kRawIfdNoImageSize, {}},
    {ReasonId::kBlocksIntoPrivateData, {}},
    {ReasonId::kGpsPastEnd, {}},
    {ReasonId::kIfd1PastEnd, {}},
    {ReasonId::kIfd1NoThumbnail, {}},
    {ReasonId::kThumbnailAreaPastEnd, {}},
    {ReasonId::kCannotPlan, {}},
    {ReasonId::kIfd0DataPastEnd, {}},
    {ReasonId::kSubIfdOutsideIfd0Data, {}},
    {ReasonId::kExifDataPastEnd, {}},
    {ReasonId::kGpsDataPastEnd, {}},
    {ReasonId::kInteropPastEnd, {}},
    {ReasonId::kIfd1DataPastEnd, {}},
    {ReasonId::kPatchOutsideData, {}},
    {ReasonId::kIfd0StringPastEnd, {}},
    {ReasonId::kNoModelCode, {}},
    {ReasonId::kNoPictureStyle, {}},
    {ReasonId::kIfd0LacksTags, {}},
    {ReasonId::kIfd1DoesNotFit, {}},
    {ReasonId::kBlocksOverlap, {}},
    {ReasonId::kSourceChanged, {}},
    {ReasonId::kStagingFailed, {}},
    {ReasonId::kCannotCreateCopy, {}},
    {ReasonId::kWriteHeader, {}},
    {ReasonId::kWriteIfd0, {}},
    {ReasonId::kWriteExif, {}},
    {ReasonId::kWriteMakerNote, {}},
    {ReasonId::kWriteGps, {}},
    {ReasonId::kWriteInterop, {}},
    {ReasonId::kWriteIfd1, {}},
    {ReasonId::kWriteThumbnail, {}},
    {ReasonId::kWriteTail, {}},
    {ReasonId::kSyncFailed, {}},
    {ReasonId::kCannotReadBack, {}},
    {ReasonId::kCannotName, {}},
    {ReasonId::kNameTakenMeanwhile, {}},
    {ReasonId::kCopyNotInSoundOrder, {}},
    {ReasonId::kCopyDirectoriesOverlap, {}},
    {ReasonId::kCopyIfd0PastEnd, {}},
    {ReasonId::kCopyPreviewPastEnd, {}},
    {ReasonId::kCopyExifPastEnd, {}},
    {ReasonId::kCopyMakerNotePastEnd, {}},
    {ReasonId::kCopyInteropPastEnd, {}},
    {ReasonId::kCopyGpsPastEnd, {}},
    {ReasonId::kCopyRawIfdPastEnd, {}},
    {ReasonId::kCopyRawDataPastEnd, {}},
    {ReasonId::kCopyIfd1PastEnd, {}},
    {ReasonId::kCopyThumbnailUndecodable, {}},
    {ReasonId::kNoPreview, {}},
    {ReasonId::kPreviewUndecodable, {}},
    {ReasonId::kPreviewUndecodableWords, {"%s"}},
    {ReasonId::kThumbnailUnencodable, {}},
    {ReasonId::kThumbnailDoesNotFit, {}},
};

TEST(ReasonsTest, TheTableHoldsEveryIdOnceAndEachEnglishTextOnce) {
  std::set<ReasonId> inTable;
  std::set<std::string_view> english;
  for (const ReasonEntry& entry : kReasons) {
    // insert reports false in `second` when the id is already there, so the repeated entry itself
    // is named in the failure.
    EXPECT_TRUE(inTable.insert(entry.id).second) << static_cast<int>(entry.id);
    // The English text serves as the key by which ReasonText finds a reason. If two ids shared one
    // text, it could not tell which Japanese text is meant.
    EXPECT_TRUE(english.insert(entry.english).second) << entry.english;
  }
  std::set<ReasonId> expected;
  for (const ReasonConversions& reason : kEveryReason) expected.insert(reason.id);
  // The loop above has caught repeats; this catches ids that stand in only one of the table and
  // kEveryReason.
  EXPECT_EQ(inTable, expected);
}

// Both languages have every reason, with the same conversions; none ends in
// a full stop, as a reason follows a dash or stands in brackets.
TEST(ReasonsTest, BothLanguagesTakeTheSameArguments) {
  for (const ReasonConversions& reason : kEveryReason) {
    SCOPED_TRACE(static_cast<int>(reason.id));
    // Passing "%s" as the words puts that very conversion where the words would stand, so a
    // composed reason comes out as its own format and can go through Conversions below. For a
    // reason without words the argument must leave no trace in the text.
    EXPECT_EQ(ReasonIdText(Language::kEnglish, reason.id, "%s"), ReasonEnglish(reason.id));
    for (Language language : kLanguages) {
      SCOPED_TRACE(language == Language::kJapanese ? "Japanese" : "English");
      const std::string format = ReasonIdText(language, reason.id, "%s");
      // ASSERT, because back() on an empty string is undefined.
      ASSERT_FALSE(format.empty());
      EXPECT_EQ(Conversions(format), reason.conversions);
      EXPECT_NE(format.back(), '.');
      // The Japanese full stop takes several bytes in UTF-8, so it is compared as a string and not
      // through back(), which sees one byte.
      EXPECT_FALSE(format.ends_with("。"));
    }
  }
}

// Each reason's English, as the core gives it (a composed one with the
// library's words), is found again as that reason and no other: its text in
// Japanese, its words kept; English stays as it is.
TEST(ReasonsTest, EveryEnglishReasonFindsItsOwnText) {
  // Words with a colon, spaces and digits, so that the lookup has to carry them over unchanged,
  // whatever they hold.
  constexpr std::string_view kWords = "Not a JPEG file: starts with 0x00 0x00";
  for (const ReasonConversions& reason : kEveryReason) {
    SCOPED_TRACE(static_cast<int>(reason.id));
    // For a reason without words this is its plain text, the words being left out. For the
    // composed one they stand inside its brackets.
    const std::string english = ReasonIdText(Language::kEnglish, reason.id, kWords);
    EXPECT_TRUE(IsReason(english));
    EXPECT_EQ(ReasonText(Language::kEnglish, english), english);
    // ReasonText is given the English sentence only, neither the id nor the words. To match, it
    // has to recognise the reason and take the words back out of the brackets; the right-hand side
    // builds the same text directly from the id.
    EXPECT_EQ(ReasonText(Language::kJapanese, english),
              ReasonIdText(Language::kJapanese, reason.id, kWords));
  }
}

TEST(ReasonsTest, ReasonTexts) {
  constexpr Language en = Language::kEnglish;
  constexpr Language ja = Language::kJapanese;
  // The cases mix both directions: ReasonText starts from an English sentence, ReasonIdText from
  // an id. Two reasons begin alike, "the preview cannot be decoded into a thumbnail" with and
  // without words in brackets, and each must find its own text. The "(thumbnail)" of the writing
  // reason is a fixed part of its sentence and is translated, whereas "(Bogus marker length)" is
  // an argument and stays in English.
  const struct {
    std::string text;
    std::string_view expected;
  } cases[] = {
      {ReasonText(ja, "IFD1 lies past the end of the file"),
       "IFD1がファイルの終わりを越えた位置にあります"},
      {ReasonText(ja, "the repaired copy could not be written (thumbnail)"),
       "修復したコピーを書き込めませんでした (サムネイル)"},
      {ReasonText(ja, "the preview cannot be decoded into a thumbnail"),
       "プレビューをデコードしてサムネイルを作ることができません"},
      {ReasonText(ja, "the preview cannot be decoded into a thumbnail (Bogus marker length)"),
       "プレビューをデコードしてサムネイルを作ることができません (Bogus marker length)"},
      {ReasonIdText(en, ReasonId::kPreviewUndecodableWords, "Premature end of JPEG file"),
       "the preview cannot be decoded into a thumbnail (Premature end of JPEG file)"},
      {ReasonIdText(ja, ReasonId::kNameTooLong),
       "修復したコピーの名前が、名前に使える長さを超えてしまいます"},
      // The system's own words, and text of no reason, stay as they are.
      {ReasonText(ja, "No space left on device"), "No space left on device"},
      {ReasonText(ja, "IFD1 lies past the end of the file."), "IFD1 lies past the end of the file."},
      {ReasonText(ja, ""), ""},
      {ReasonIdText(ja, static_cast<ReasonId>(0)), ""},
  };
  // An added full stop is enough to make a sentence unknown, so the comparison covers the whole
  // text and not just its beginning.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
  // Such texts are no reasons of the table; a composed one needs its words
  // and its closing bracket.
  for (const std::string_view other :
       {"No space left on device", "IFD1 lies past the end of the file.", "",
        "the preview cannot be decoded into a thumbnail ("}) {
    // RunRepair expects IsReason to hold for the reason of every failed rebuild. That check means
    // something only as long as texts from outside the table are refused here.
    EXPECT_FALSE(IsReason(other)) << other;
  }
}

}  // namespace
}  // namespace mendora
