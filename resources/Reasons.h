/*
 * Maps each failure or finding to one fixed sentence per language and lets callers go both ways:
 * from an id to its text, and from an English text back to its entry. ReasonEnglish and
 * ReasonIdText walk kReasons by id; ReasonText and IsReason have only the English string, so they
 * compare it whole against the table, first with the fixed texts and then with the composed one.
 * The English wording is therefore a lookup key as well as display text. Nothing here changes at
 * run time: the table is constant, and the functions keep no state and need no order of calls.
 */
#pragma once
// Why an outcome is what it is, in a few plain words, by id, in English and
// Japanese. The code that refuses or fails a file names its reason by id
// (ReasonEnglish); the English text is what travels with the outcome, as the
// run log and mendora-cli --json show it, and ReasonText gives it in the
// user's language for the windows and the terminal. A reason of the system's
// own words (io/SystemFailure.h) is no entry here; a composed reason has one
// "%s", the words of a library that complete it.

#include <string>
#include <string_view>

#include "resources/Messages.h"

namespace mendora {

// The numbers are written out and grouped with gaps (1 to 9, 20 to 29, 40 to 62, 70 to 83, 100 to
// 131, 140 to 144), so a new reason can join its group without renumbering the others. Zero names
// no reason: a value-initialized ReasonId matches no row and gives an empty text. A new id needs
// its own row in kReasons, because the compiler does not notice a missing one and the lookups by
// id would then return an empty text.
enum class ReasonId : int {
  // The triage and the check (batch/).
  kPathMissing = 1,
  kNotZefZemName = 2,
  kReopenFailed = 3,
  // Its text ends in nearly the same words as that of kIfd1PastEnd, but also says that the
  // directories are out of order. Texts are compared whole, so the shared wording does not mix the
  // two up.
  kIfd1Unreadable = 4,
  // Levels 1 and 2 both mean that the SubIFD precedes the Exif IFD; they differ in whether IFD1
  // can still be used.
  kLevel1 = 5,
  kLevel2 = 6,
  kNameTooLong = 7,
  kNoOutputFolder = 8,
  // A fixed sentence with a row of its own, so it can be shown in Japanese. Words that come from
  // the system match no row, and ReasonText hands them back unchanged in either language.
  kUnknownSystemFailure = 9,  // a system failure the system has no words for
  // The probe (probe/).
  kFileDoesNotExist = 20,
  kIsAFolder = 21,
  kNotARegularFile = 22,
  kCannotOpenForReading = 23,  // the rebuild's too
  kShorterThan8Bytes = 24,
  // "II" is TIFF's mark for little-endian byte order. A big-endian TIFF begins with "MM", which is
  // why the text speaks of a little-endian file and not of TIFF in general.
  kNoByteOrderMark = 25,
  kNoSubIfdsEntry = 26,
  kNoExifEntry = 27,
  // The English text is that of kNoSubIfdsEntry with a parenthesis added. The parenthesis is fixed
  // text, not a "%s", so the exact comparison tells the two apart.
  kNoSubIfdsEntryCutShort = 28,  // IFD0 ends at the end of the file
  kNoExifEntryCutShort = 29,
  // The rebuild's parsers (rebuild/).
  kShorterThanHeader = 40,
  kNotLittleEndianTiff = 41,
  kIfd0PastEnd = 42,
  kIfd0NoEntries = 43,
  kIfd0NoSubIfd = 44,
  kIfd0NoExif = 45,
  kIfd0NoPrintIm = 46,
  kExifPastEnd = 47,
  kExifNoMakerNote = 48,
  kExifNoInterop = 49,
  kMakerNotePastEnd = 50,
  kIfd0NoPrivateData = 51,
  kPrivateDataPastEnd = 52,
  kPrivateDataNoRawIfd = 53,
  kRawIfdPastEnd = 54,
  // Tells of a directory with the wanted entry count, 35, not being there; a missing pointer to it
  // is kPrivateDataNoRawIfd, and one that runs too far is kRawIfdPastEnd.
  kNoRawIfd = 55,
  kRawIfdNoImageSize = 56,
  kBlocksIntoPrivateData = 57,
  kGpsPastEnd = 58,
  kIfd1PastEnd = 59,
  kIfd1NoThumbnail = 60,
  kThumbnailAreaPastEnd = 61,
  kCannotPlan = 62,
  // The rebuild's steps.
  kIfd0DataPastEnd = 70,
  kSubIfdOutsideIfd0Data = 71,
  kExifDataPastEnd = 72,
  kGpsDataPastEnd = 73,
  kInteropPastEnd = 74,
  kIfd1DataPastEnd = 75,
  kPatchOutsideData = 76,
  kIfd0StringPastEnd = 77,
  kNoModelCode = 78,
  kNoPictureStyle = 79,
  // One reason for five tags: the text lists them all and does not say which one is absent.
  kIfd0LacksTags = 80,
  kIfd1DoesNotFit = 81,
  kBlocksOverlap = 82,
  kSourceChanged = 83,
  // The repaired copy: made, written, checked and named.
  kStagingFailed = 100,
  kCannotCreateCopy = 101,
  // The write reasons from here to kWriteTail differ only in the part named in parentheses. Each
  // has a full row instead of sharing a "%s", because words put in for "%s" are inserted as given
  // and would stay English in the Japanese text.
  kWriteHeader = 102,
  kWriteIfd0 = 103,
  kWriteExif = 104,
  kWriteMakerNote = 105,
  kWriteGps = 106,
  kWriteInterop = 107,
  kWriteIfd1 = 108,
  kWriteThumbnail = 109,
  kWriteTail = 110,
  kSyncFailed = 111,
  kCannotReadBack = 112,
  kCannotName = 113,
  kNameTakenMeanwhile = 114,
  // From here to kCopyThumbnailUndecodable the texts speak of the repaired copy, and "its end" is
  // the end of the copy. They stay distinct from the similar reasons about the source, such as
  // kIfd0PastEnd, so a lookup by text cannot confuse the two files.
  kCopyNotInSoundOrder = 120,
  kCopyDirectoriesOverlap = 121,
  kCopyIfd0PastEnd = 122,
  kCopyPreviewPastEnd = 123,
  kCopyExifPastEnd = 124,
  kCopyMakerNotePastEnd = 125,
  kCopyInteropPastEnd = 126,
  kCopyGpsPastEnd = 127,
  kCopyRawIfdPastEnd = 128,
  kCopyRawDataPastEnd = 129,
  kCopyIfd1PastEnd = 130,
  kCopyThumbnailUndecodable = 131,
  // The thumbnail step (thumbnail/).
  kNoPreview = 140,
  // Used without any words from the library. Its 46-character text cannot be taken for the
  // composed reason below, which needs at least 49: 48 before the "%s" and 1 after it.
  kPreviewUndecodable = 141,
  // The one composed reason. For "the preview cannot be decoded into a thumbnail (bad marker)",
  // the lookup strips the 48 characters up to and including "(" and the final ")", leaving "bad
  // marker", which then goes into the Japanese text. ReasonEnglish returns the raw "%s", so use
  // ReasonIdText to fill it in.
  kPreviewUndecodableWords = 142,  // "%s": the JPEG library's words
  kThumbnailUnencodable = 143,
  // The quality, 30, is plain text in both languages and is not filled in at run time, so it has
  // to be kept in step with the encoding step by hand.
  kThumbnailDoesNotFit = 144,
};

// Rows are filled by position. Both texts have the same type, so swapping them compiles and would
// break the lookup by English text.
struct ReasonEntry {
  ReasonId id;
  // Also the search key: after a rewording, a string in the old wording no longer matches, so
  // IsReason is false for it and ReasonText leaves it in English.
  std::string_view english;
  // Must carry a "%s" when the English does; without one, the words recovered from the English
  // text are dropped without notice.
  std::string_view japanese;
};

// One table for both languages, so a reason cannot exist in one and be
// missing in the other. No English text is another's, nor matches another's
// "%s" (ReasonText finds a reason by its English).
inline constexpr ReasonEntry kReasons[] = {
    {ReasonId::kPathMissing, "nothing stands under this path", "このパスには何もありません"},
    {ReasonId::kNotZefZemName, "the name does not end in .zef or .zem",
     "名前が .zef または .zem で終わっていません"},
    {ReasonId::kReopenFailed,
     "the directories are out of order, but the file could not be opened again",
     "ディレクトリの順序が異常ですが、ファイルをもう一度開くことができませんでした"},
    {ReasonId::kIfd1Unreadable,
     "the directories are out of order, and IFD1 lies past the end of the file",
     "ディレクトリの順序が異常で、IFD1がファイルの終わりを越えた位置にあります"},
    {ReasonId::kLevel1, "the SubIFD lies before the Exif IFD; IFD1 is usable",
     "SubIFDがExif IFDより前にあります。IFD1は使用できます"},
    {ReasonId::kLevel2, "the SubIFD lies before the Exif IFD; IFD1 is not usable",
     "SubIFDがExif IFDより前にあります。IFD1は使用できません"},
    {ReasonId::kNameTooLong, "the repaired copy's name would be longer than a name may be",
     "修復したコピーの名前が、名前に使える長さを超えてしまいます"},
    {ReasonId::kNoOutputFolder, "the folder for the repaired copy cannot be created",
     "修復したコピーの保存先フォルダーを作成できません"},
    {ReasonId::kUnknownSystemFailure, "the system reported an error",
     "システムがエラーを報告しました"},

    {ReasonId::kFileDoesNotExist, "the file does not exist", "ファイルが存在しません"},
    {ReasonId::kIsAFolder, "it is a folder", "フォルダーです"},
    {ReasonId::kNotARegularFile, "it is not a regular file", "通常のファイルではありません"},
    {ReasonId::kCannotOpenForReading, "the file cannot be opened for reading",
     "ファイルを読み取り用に開くことができません"},
    {ReasonId::kShorterThan8Bytes, "the file is shorter than 8 bytes", "ファイルが8バイト未満です"},
    {ReasonId::kNoByteOrderMark,
     "the file does not begin with \"II\": it is not a little-endian TIFF file",
     "ファイルが \"II\" で始まっていないため、リトルエンディアンのTIFFファイルではありません"},
    {ReasonId::kNoSubIfdsEntry, "IFD0 has no SubIFDs entry (tag 330)",
     "IFD0にSubIFDsのエントリ (タグ 330) がありません"},
    {ReasonId::kNoExifEntry, "IFD0 has no Exif IFD entry (tag 34665)",
     "IFD0にExif IFDのエントリ (タグ 34665) がありません"},
    {ReasonId::kNoSubIfdsEntryCutShort,
     "IFD0 has no SubIFDs entry (tag 330) (IFD0 is cut short by the end of the file)",
     "IFD0にSubIFDsのエントリ (タグ 330) がありません (IFD0がファイルの終わりで途切れています)"},
    {ReasonId::kNoExifEntryCutShort,
     "IFD0 has no Exif IFD entry (tag 34665) (IFD0 is cut short by the end of the file)",
     "IFD0にExif IFDのエントリ (タグ 34665) がありません (IFD0がファイルの終わりで途切れています)"},

    {ReasonId::kShorterThanHeader, "the file is shorter than a TIFF header",
     "ファイルがTIFFヘッダーの長さに足りません"},
    {ReasonId::kNotLittleEndianTiff, "the file is not a little-endian TIFF file",
     "リトルエンディアンのTIFFファイルではありません"},
    {ReasonId::kIfd0PastEnd, "IFD0 runs past the end of the file",
     "IFD0がファイルの終わりを越えています"},
    {ReasonId::kIfd0NoEntries, "IFD0 has no entries", "IFD0にエントリがありません"},
    {ReasonId::kIfd0NoSubIfd, "IFD0 names no SubIFD", "IFD0がSubIFDを指していません"},
    {ReasonId::kIfd0NoExif, "IFD0 names no Exif IFD", "IFD0がExif IFDを指していません"},
    {ReasonId::kIfd0NoPrintIm, "IFD0 has no PrintIM entry", "IFD0にPrintIMのエントリがありません"},
    {ReasonId::kExifPastEnd, "the Exif IFD runs past the end of the file",
     "Exif IFDがファイルの終わりを越えています"},
    {ReasonId::kExifNoMakerNote, "the Exif IFD names no MakerNote",
     "Exif IFDがMakerNoteを指していません"},
    {ReasonId::kExifNoInterop, "the Exif IFD names no interoperability IFD",
     "Exif IFDがInteroperability IFDを指していません"},
    {ReasonId::kMakerNotePastEnd, "the MakerNote runs past the end of the file",
     "MakerNoteがファイルの終わりを越えています"},
    {ReasonId::kIfd0NoPrivateData, "IFD0 names no private data",
     "IFD0がプライベートデータを指していません"},
    {ReasonId::kPrivateDataPastEnd, "the private data's directory runs past the end of the file",
     "プライベートデータのディレクトリがファイルの終わりを越えています"},
    {ReasonId::kPrivateDataNoRawIfd, "the private data names no raw-image directory",
     "プライベートデータがRAW画像のディレクトリを指していません"},
    {ReasonId::kRawIfdPastEnd, "the raw-image directory runs past the end of the file",
     "RAW画像のディレクトリがファイルの終わりを越えています"},
    {ReasonId::kNoRawIfd, "no 35-entry raw-image directory",
     "35エントリのRAW画像のディレクトリがありません"},
    {ReasonId::kRawIfdNoImageSize, "the raw-image directory gives no image size",
     "RAW画像のディレクトリに画像のサイズがありません"},
    {ReasonId::kBlocksIntoPrivateData, "the rebuilt blocks would run into the private data",
     "再構成したブロックがプライベートデータに重なってしまいます"},
    {ReasonId::kGpsPastEnd, "the GPS IFD runs past the end of the file",
     "GPS IFDがファイルの終わりを越えています"},
    {ReasonId::kIfd1PastEnd, "IFD1 lies past the end of the file",
     "IFD1がファイルの終わりを越えた位置にあります"},
    {ReasonId::kIfd1NoThumbnail, "IFD1 names no thumbnail", "IFD1がサムネイルを指していません"},
    {ReasonId::kThumbnailAreaPastEnd, "the thumbnail area lies past the end of the file",
     "サムネイルの領域がファイルの終わりを越えた位置にあります"},
    {ReasonId::kCannotPlan, "the file's directories cannot be planned for a repair",
     "ファイルのディレクトリから修復の手順を決められません"},

    {ReasonId::kIfd0DataPastEnd, "IFD0's data runs past the end of the file",
     "IFD0のデータがファイルの終わりを越えています"},
    {ReasonId::kSubIfdOutsideIfd0Data, "the SubIFD pointer does not lie within IFD0's data",
     "SubIFDのポインターがIFD0のデータの範囲内にありません"},
    {ReasonId::kExifDataPastEnd, "the Exif IFD's data runs past the end of the file",
     "Exif IFDのデータがファイルの終わりを越えています"},
    {ReasonId::kGpsDataPastEnd, "the GPS IFD's data runs past the end of the file",
     "GPS IFDのデータがファイルの終わりを越えています"},
    {ReasonId::kInteropPastEnd, "the interoperability IFD runs past the end of the file",
     "Interoperability IFDがファイルの終わりを越えています"},
    {ReasonId::kIfd1DataPastEnd, "IFD1's data runs past the end of the file",
     "IFD1のデータがファイルの終わりを越えています"},
    {ReasonId::kPatchOutsideData, "a MakerNote field to patch lies outside its data",
     "書き換えるMakerNoteのフィールドがそのデータの範囲外にあります"},
    {ReasonId::kIfd0StringPastEnd, "a string of IFD0 runs past the end of the file",
     "IFD0の文字列がファイルの終わりを越えています"},
    {ReasonId::kNoModelCode, "the MakerNote has no model code", "MakerNoteに機種コードがありません"},
    {ReasonId::kNoPictureStyle, "the MakerNote's picture style is missing or unknown",
     "MakerNoteのピクチャースタイルがないか、不明です"},
    {ReasonId::kIfd0LacksTags, "IFD0 lacks one of Make, Model, Orientation, Software and DateTime",
     "IFD0にMake、Model、Orientation、Software、DateTimeのいずれかがありません"},
    {ReasonId::kIfd1DoesNotFit, "the rebuilt IFD1 does not fit the room planned for it",
     "再構成したIFD1が予定の領域に収まりません"},
    {ReasonId::kBlocksOverlap, "the blocks overlap: one would not start where it is named",
     "ブロックが重なっているため、指定された位置から始められないブロックがあります"},
    {ReasonId::kSourceChanged, "the source changed during the repair",
     "修復中に元のファイルが変更されました"},

    {ReasonId::kStagingFailed,
     "the repaired copy cannot be put together in the temporary folder (TMPDIR, else /var/tmp "
     "or /tmp) that a copy for this folder needs: it is missing, full or cannot be written",
     "このフォルダーへのコピーに必要な一時フォルダー (TMPDIR、なければ /var/tmp または /tmp) "
     "で修復したコピーを作成できません: 一時フォルダーが存在しないか、空きがないか、書き込めません"},
    {ReasonId::kCannotCreateCopy, "the repaired copy cannot be created in the folder",
     "フォルダーに修復したコピーを作成できません"},
    {ReasonId::kWriteHeader, "the repaired copy could not be written (header)",
     "修復したコピーを書き込めませんでした (ヘッダー)"},
    {ReasonId::kWriteIfd0, "the repaired copy could not be written (IFD0)",
     "修復したコピーを書き込めませんでした (IFD0)"},
    {ReasonId::kWriteExif, "the repaired copy could not be written (Exif IFD)",
     "修復したコピーを書き込めませんでした (Exif IFD)"},
    {ReasonId::kWriteMakerNote, "the repaired copy could not be written (MakerNote)",
     "修復したコピーを書き込めませんでした (MakerNote)"},
    {ReasonId::kWriteGps, "the repaired copy could not be written (GPS IFD)",
     "修復したコピーを書き込めませんでした (GPS IFD)"},
    {ReasonId::kWriteInterop, "the repaired copy could not be written (interoperability IFD)",
     "修復したコピーを書き込めませんでした (Interoperability IFD)"},
    {ReasonId::kWriteIfd1, "the repaired copy could not be written (IFD1)",
     "修復したコピーを書き込めませんでした (IFD1)"},
    {ReasonId::kWriteThumbnail, "the repaired copy could not be written (thumbnail)",
     "修復したコピーを書き込めませんでした (サムネイル)"},
    {ReasonId::kWriteTail, "the repaired copy could not be written (the rest of the file)",
     "修復したコピーを書き込めませんでした (ファイルの残りの部分)"},
    {ReasonId::kSyncFailed, "the repaired copy could not be synced to the disk",
     "修復したコピーをディスクに書き出せませんでした"},
    {ReasonId::kCannotReadBack, "the repaired copy cannot be read back",
     "修復したコピーを読み返すことができません"},
    {ReasonId::kCannotName, "the repaired copy could not be given its name",
     "修復したコピーに名前を付けられませんでした"},
    {ReasonId::kNameTakenMeanwhile, "the repaired copy's name was taken meanwhile",
     "修復したコピーの名前が、その間にほかのファイルに使われました"},
    {ReasonId::kCopyNotInSoundOrder, "the repaired copy is not in the sound order",
     "修復したコピーのディレクトリが正常な順序になっていません"},
    {ReasonId::kCopyDirectoriesOverlap, "the repaired copy's directories overlap one another",
     "修復したコピーのディレクトリが互いに重なっています"},
    {ReasonId::kCopyIfd0PastEnd, "the repaired copy's IFD0 runs past its end",
     "修復したコピーのIFD0がコピーの終わりを越えています"},
    {ReasonId::kCopyPreviewPastEnd, "the repaired copy's preview lies past its end",
     "修復したコピーのプレビューがコピーの終わりを越えた位置にあります"},
    {ReasonId::kCopyExifPastEnd, "the repaired copy's Exif IFD runs past its end",
     "修復したコピーのExif IFDがコピーの終わりを越えています"},
    {ReasonId::kCopyMakerNotePastEnd, "the repaired copy's MakerNote runs past its end",
     "修復したコピーのMakerNoteがコピーの終わりを越えています"},
    {ReasonId::kCopyInteropPastEnd, "the repaired copy's interoperability IFD runs past its end",
     "修復したコピーのInteroperability IFDがコピーの終わりを越えています"},
    {ReasonId::kCopyGpsPastEnd, "the repaired copy's GPS IFD runs past its end",
     "修復したコピーのGPS IFDがコピーの終わりを越えています"},
    {ReasonId::kCopyRawIfdPastEnd, "the repaired copy's raw-image directory runs past its end",
     "修復したコピーのRAW画像のディレクトリがコピーの終わりを越えています"},
    {ReasonId::kCopyRawDataPastEnd, "the repaired copy's raw data lies past its end",
     "修復したコピーのRAWデータがコピーの終わりを越えた位置にあります"},
    {ReasonId::kCopyIfd1PastEnd, "the repaired copy's IFD1 runs past its end",
     "修復したコピーのIFD1がコピーの終わりを越えています"},
    {ReasonId::kCopyThumbnailUndecodable,
     "the repaired copy's thumbnail does not decode to 160 x 120",
     "修復したコピーのサムネイルを160 x 120の画像としてデコードできません"},

    {ReasonId::kNoPreview, "IFD0 names no preview that lies inside the file",
     "IFD0がファイルの範囲内にあるプレビューを指していません"},
    {ReasonId::kPreviewUndecodable, "the preview cannot be decoded into a thumbnail",
     "プレビューをデコードしてサムネイルを作ることができません"},
    {ReasonId::kPreviewUndecodableWords, "the preview cannot be decoded into a thumbnail (%s)",
     "プレビューをデコードしてサムネイルを作ることができません (%s)"},
    {ReasonId::kThumbnailUnencodable, "the thumbnail cannot be encoded",
     "サムネイルをエンコードできません"},
    {ReasonId::kThumbnailDoesNotFit, "the thumbnail does not fit its area even at quality 30",
     "品質30でもサムネイルが領域に収まりません"},
};

// The English text of `id`, static text ("%s" standing in a composed one);
// empty for an id the table lacks.
[[nodiscard]] constexpr std::string_view ReasonEnglish(ReasonId id) {
  // A linear search, so rows need not follow the order of the enum. Being constexpr, it can also
  // run at compile time.
  for (const ReasonEntry& entry : kReasons) {
    // The first row with the id wins. The view points into a string literal, so it stays valid for
    // the whole run and the caller has nothing to free.
    if (entry.id == id) return entry.english;
  }
  // An empty view, not an error: a caller that must tell an unknown id apart has to test for it.
  return {};
}

// The text of `id` in `language`, its "%s" (if any) replaced by `words`.
[[nodiscard]] std::string ReasonIdText(Language language, ReasonId id, std::string_view words = {});

// A reason as the core gives it, in English, in `language`: the table's
// text for an English text of the table (a composed one with its words
// kept), and `english` itself for any other (the system's own words).
[[nodiscard]] std::string ReasonText(Language language, std::string_view english);

// `english` is a reason of the table (a composed one with any words).
[[nodiscard]] bool IsReason(std::string_view english);

}  // namespace mendora
