/*
 * Looks up the program's English and Japanese texts in one constant table and fills in their
 * arguments. Texts without arguments go from MessageFormat through MessageText as they stand. The
 * others have a typed function each, which names one id and hands its arguments to FormatMessage,
 * where they are formatted printf-style in two passes. The compiler can't check those arguments
 * against the table's formats, so a row and its function must change together. The code here keeps
 * no mutable state, and the language is passed in with each call.
 */
#include "resources/Messages.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "io/UserLanguage.h"
#include "resources/MessageFormats.h"

namespace mendora {
namespace {

// One row of the table: an id with its text in both languages. Rows are found by id and not by
// position, so their order doesn't affect a lookup, and gaps in the numbering, such as the one
// between 107 and 109, do no harm.
struct MessageEntry {
  // Has to be unique in the table: MessageFormat stops at the first match, so a second row with
  // the same id would never be shown, though MessageIds would list it twice.
  MessageId id;
  // Also serves as the printf format when the text takes arguments. A text without arguments must
  // stay free of per cent signs, because MessageText takes one as the mark of a text with
  // arguments and returns an empty string.
  const char* english;
  // Needs the same conversions in the same order as the English text, since both are formatted
  // from one argument list. Swapping the "%zu" and "%s" of kFileInHand here, for instance, would
  // read a number as a pointer in Japanese only.
  const char* japanese;
};

// One table for both languages, so a text cannot exist in one and be missing
// in the other.
constexpr MessageEntry kMessages[] = {
    {MessageId::kAbout, "About %s", "%s について"},
    {MessageId::kDropPrompt, "Drag and drop ZEF/ZEM files to be recovered here.",
     "修復するZEF/ZEMファイルをここにドラッグ＆ドロップしてください。"},
    {MessageId::kRecovered, "Recovered. [%s]", "修復済み。 [%s]"},
    {MessageId::kNoRepairNeeded, "Skipped. There is no need for the file to be recovered.",
     "スキップ: 修復の必要がありません。"},
    {MessageId::kUnrecoverable, "Error: Unable to recover the corrupted file.",
     "エラー: 破損ファイルを修復できませんでした。"},
    {MessageId::kCannotOpen, "Skipped. Unable to open the ZEF/ZEM file.",
     "スキップ: ZEF/ZEMファイルを開くことができませんでした。"},
    {MessageId::kNotZefZem, "Skipped. The file is not an ZEF/ZEM file.",
     "スキップ: ZEF/ZEMファイルではありません。"},
    {MessageId::kCompleted, "The recovery process has been completed.", "修復処理を完了しました。"},
    {MessageId::kDriveError, "Unable to open the file in the corresponding drive.",
     "対象のドライブでファイルを開くことができませんでした。"},
    {MessageId::kClose, "Close", "閉じる"},
    {MessageId::kSummary,
     "Recovered files : % 4d.\nUnrecoverable files : % 4d.\nUncorrupted files : % 4d.",
     "修復に成功したファイルの数\t\t% 4d\n修復できなかったファイルの数\t\t% 4d\n"
     "修復の必要がなかったファイルの数\t% 4d"},
    {MessageId::kStopped, "The recovery process was stopped.", "修復処理を中止しました。"},
    {MessageId::kNoRawFiles, "No ZEF/ZEM files were found in the folder %s.",
     "フォルダー %s にZEF/ZEMファイルが見つかりませんでした。"},
    {MessageId::kUnreadableFolder, "Unable to read the folder %s: %s.",
     "フォルダー %s を読み取ることができませんでした (%s)。"},
    // File i of N, bytes done, bytes in all, rate, time left.
    {MessageId::kProgress, "File %zu of %zu, %s of %s, %s, %s left",
     "ファイル %zu / %zu、%s / %s、%s、残り %s"},
    {MessageId::kCheckSound, "Sound. No repair is needed.", "正常: 修復の必要はありません。"},
    {MessageId::kCheckLevel1, "Damaged. A level-1 repair is needed.",
     "破損: レベル1の修復が必要です。"},
    {MessageId::kCheckLevel2, "Damaged. A level-2 repair is needed.",
     "破損: レベル2の修復が必要です。"},
    {MessageId::kCheckDamaged, "The directories are in order, but the file is damaged:",
     "ディレクトリの順序は正常ですが、ファイルが破損しています:"},
    {MessageId::kFindingPastEnd, "Past the end of the file: %s.",
     "ファイルの終わりを越えています: %s。"},
    {MessageId::kFindingPreview, "The preview JPEG does not decode.",
     "プレビューJPEGをデコードできません。"},
    {MessageId::kFindingThumbnail, "The thumbnail JPEG does not decode.",
     "サムネイルJPEGをデコードできません。"},
    {MessageId::kCheckSummary,
     "Sound files : % 4d.\nFiles that need a repair : % 4d.\nDamaged or unreadable files : % 4d.",
     "正常なファイルの数\t\t\t% 4d\n修復が必要なファイルの数\t\t% 4d\n"
     "破損・読み取り不可のファイルの数\t% 4d"},
    {MessageId::kCheckCompleted, "The check has been completed.", "診断を完了しました。"},
    {MessageId::kCheckStopped, "The check was stopped.", "診断を中止しました。"},
    {MessageId::kAddFiles, "Add Files...", "ファイルを追加..."},
    {MessageId::kAddFolder, "Add Folder...", "フォルダーを追加..."},
    {MessageId::kStop, "Stop", "中止"},
    {MessageId::kFileInHand, "File %zu of %zu: %s", "ファイル %zu / %zu: %s"},
    {MessageId::kOpenFolder, "Open Folder", "フォルダーを開く"},
    {MessageId::kShowLog, "Show Log", "ログを表示"},
    {MessageId::kRepair, "Repair", "修復"},
    {MessageId::kStopAndClose,
     "A recovery is running. Stop it after the file in hand and close the window?",
     "修復処理の実行中です。処理中のファイルの後で中止して、ウィンドウを閉じますか?"},
    {MessageId::kFailuresFound, "Failed: %u file(s) could not be recovered.",
     "失敗: %u 個のファイルを修復できませんでした。"},
    {MessageId::kFileFilter, "ZEF/ZEM files (*.zef *.zem *.ZEF *.ZEM)",
     "ZEF/ZEMファイル (*.zef *.zem *.ZEF *.ZEM)"},
    {MessageId::kAllFiles, "All files (*)", "すべてのファイル (*)"},
    {MessageId::kColumnFile, "File", "ファイル"},
    {MessageId::kColumnOutcome, "Outcome", "結果"},
    {MessageId::kChecked,
     "Checked %zu file(s); nothing has been written. Press Repair to recover them.",
     "%zu 個のファイルを診断しました (何も書き込んでいません)。修復するには「修復」を押してください。"},
    {MessageId::kDescription, "Repairs ZEF/ZEM raw files whose directories are in a damaged order.",
     "ディレクトリの順序が壊れたZEF/ZEM RAWファイルを修復します。"},
    {MessageId::kFilesArgument, "Files or folders to check; Repair then recovers them.",
     "診断するファイルまたはフォルダー。「修復」で修復します。"},
    {MessageId::kWaiting, "%zu more drop(s) waiting.", "ほかに %zu 件のドロップが待機中です。"},
    {MessageId::kOutOfMemory, "Out of memory: the batch was stopped.",
     "メモリが不足したため、処理を中止しました。"},
    {MessageId::kLogWriteFailed, "Unable to write the run log %s.", "ログファイル %s に書き込めませんでした。"},
    {MessageId::kOk, "OK", "OK"},
    {MessageId::kVersion, "Version %s", "バージョン %s"},
    {MessageId::kCheckOutOfOrderDamaged, "The directories are out of order, and the file is damaged:",
     "ディレクトリの順序が異常で、ファイルも破損しています:"},
    {MessageId::kDriveStopped,
     "The recovery process was stopped: a file could not be written to the drive.",
     "ドライブにファイルを書き込めなかったため、修復処理を中止しました。"},
    {MessageId::kPathMissing, "The file or folder does not exist.",
     "ファイルまたはフォルダーが存在しません。"},
    {MessageId::kStopping,
     "Stopping after the file in hand. Interrupt once more to end at once.",
     "処理中のファイルの後で中止します。直ちに終了するには、もう一度割り込んでください。"},
    {MessageId::kNeedsAttention, "Files that need attention:", "確認が必要なファイル:"},
    {MessageId::kFindingPreviewStructure, "The preview JPEG has no %s marker.",
     "プレビューJPEGに%sマーカーがありません。"},
    {MessageId::kFindingThumbnailStructure, "The thumbnail JPEG has no %s marker.",
     "サムネイルJPEGに%sマーカーがありません。"},
    {MessageId::kAlreadyRecovered, "Skipped. Already recovered as %s.",
     "スキップ: %s として修復済みです。"},
    {MessageId::kSaveCopiesTo, "Save repaired copies to...", "修復したコピーの保存先..."},
    {MessageId::kRepairAgain, "Repair Again Files Already Recovered",
     "修復済みのファイルも再度修復する"},
    {MessageId::kBesideOriginals, "Beside the Originals", "元のファイルと同じ場所"},
    {MessageId::kColumnStatus, "Status", "状態"},
    {MessageId::kColumnFolder, "Folder", "フォルダー"},
    {MessageId::kColumnCopy, "Repaired Copy", "修復したコピー"},
    {MessageId::kKindGood, "OK", "正常"},
    {MessageId::kKindSkipped, "Skipped", "スキップ"},
    {MessageId::kKindNeedsRepair, "Needs repair", "要修復"},
    {MessageId::kKindFailed, "Failed", "失敗"},
    {MessageId::kClear, "Clear", "クリア"},
    {MessageId::kProblemsOnly, "Problems only", "問題のみ"},
    {MessageId::kKindCounts, "%zu OK, %zu skipped, %zu need repair, %zu failed",
     "正常 %zu ・ スキップ %zu ・ 要修復 %zu ・ 失敗 %zu"},
    {MessageId::kNextProblem, "Next Problem", "次の問題"},
    {MessageId::kShowInFolder, "Show in Folder", "フォルダーに表示"},
    {MessageId::kOpen, "Open", "開く"},
    {MessageId::kCopyPath, "Copy Path", "パスをコピー"},
    {MessageId::kRepairRowAgain, "Repair Again", "再度修復"},
    {MessageId::kRunning, "Running...", "実行中..."},
    {MessageId::kStoppingAfter, "Stopping after %s...", "%s の後で中止します..."},
    {MessageId::kNotProcessed, "%zu file(s) were not processed.",
     "%zu 個のファイルは処理されませんでした。"},
    {MessageId::kDropWaitingToo,
     "The batch stops after the file in hand. Drop the %zu drop(s) waiting too?",
     "処理中のファイルの後で中止します。待機中の %zu 件のドロップも取り消しますか?"},
    {MessageId::kRepairFiles, "Repair %zu File(s)", "%zu 個のファイルを修復"},
    {MessageId::kCheckedNone, "Checked %zu file(s); none needs a repair. Nothing has been written.",
     "%zu 個のファイルを診断しました。修復が必要なファイルはありません (何も書き込んでいません)。"},
    {MessageId::kNothingOpens, "No program could open %s.",
     "%s を開くことのできるプログラムがありません。"},
    {MessageId::kDetailPath, "Path", "パス"},
    {MessageId::kDetailReason, "Reason", "理由"},
    {MessageId::kDetailLogLine, "Log line", "ログの行"},
    {MessageId::kHelpStopSignals,
     "Interrupt (Ctrl+C), SIGTERM or SIGHUP (the terminal closed) stops the\n"
     "batch after the file in hand; a second one ends the program at once,\n"
     "leaving no partial repair behind. On a terminal, the files that need\n"
     "attention are listed again after the summary.",
     "割り込み (Ctrl+C)、SIGTERM または SIGHUP (端末が閉じられた) で処理中の\n"
     "ファイルの後にバッチを中止します。\n"
     "2 回目で直ちに終了します (修復途中のファイルは残しません)。端末では、\n"
     "集計の後に確認が必要なファイルをもう一度一覧表示します。"},
    {MessageId::kHelpStopKeys,
     "Ctrl+C or Ctrl+Break in the console stops the batch after the file in\n"
     "hand; a second one ends the program at once, and so does closing the\n"
     "console window, leaving no partial repair behind. In a console, the\n"
     "files that need attention are listed again after the summary.",
     "コンソールで Ctrl+C または Ctrl+Break を押すと、処理中のファイルの後に\n"
     "バッチを中止します。2 回目、またはコンソールウィンドウを閉じると直ちに\n"
     "終了します (修復途中のファイルは残しません)。コンソールでは、集計の後に\n"
     "確認が必要なファイルをもう一度一覧表示します。"},
    {MessageId::kHelpExitStopSignals,
     "  4  the batch was stopped by an interrupt, SIGTERM or SIGHUP; 4 wins over 1",
     "  4  割り込み、SIGTERM または SIGHUP でバッチを中止した (1 より優先)"},
    {MessageId::kHelpExitStopKeys, "  4  the batch was stopped by Ctrl+C or Ctrl+Break; 4 wins over 1",
     "  4  Ctrl+C または Ctrl+Break でバッチを中止した (1 より優先)"},
    {MessageId::kHelpSlashQuestion,
     "  /?         show this help and exit, as --help (any other argument that\n"
     "             begins with \"/\" is a PATH: \"/check\" is the folder \\check)",
     "  /?         --help と同じ (ほかの \"/\" で始まる引数は PATH: \"/check\" は\n"
     "             フォルダー \\check)"},
    {MessageId::kStoppingKeys,
     "Stopping after the file in hand. Press Ctrl+C once more to end at once.",
     "処理中のファイルの後で中止します。直ちに終了するには、もう一度 Ctrl+C を押してください。"},
    {MessageId::kWindowHelpOption, "show this help and exit",
     "このヘルプを表示して終了する"},
    {MessageId::kWindowVersionOption, "show the program's version and exit",
     "プログラムのバージョンを表示して終了する"},
    {MessageId::kPermissionDenied, "permission denied", "アクセスが拒否されました"},
    {MessageId::kTooManyOpenFiles,
     "too many files are open: the system has no file handle left",
     "開いているファイルが多すぎます: システムのファイルハンドルが足りません"},
    {MessageId::kPathTooLong, "the path is longer than the system allows",
     "パスがシステムの許す長さを超えています"},
    {MessageId::kLinkLoop, "too many levels of symbolic links",
     "シンボリックリンクの階層が多すぎます"},
    {MessageId::kInputOutputError, "an input/output error occurred",
     "入出力エラーが発生しました"},
};

}  // namespace

// Asks for the user's language anew on each call and caches nothing here; a caller that wants one
// language throughout a run keeps the result and passes it on.
Language LanguageFromEnvironment() {
  return UserLanguageIsJapanese() ? Language::kJapanese : Language::kEnglish;
}

// Walks the table itself, so a newly added row shows up here without a second list to maintain. An
// enumerator without a row is absent from the result.
std::vector<MessageId> MessageIds() {
  std::vector<MessageId> ids;
  for (const MessageEntry& m : kMessages) ids.push_back(m.id);
  return ids;
}

// The view points into a string literal, so it stays valid for the whole run and callers needn't
// copy it to keep it.
std::string_view MessageFormat(Language language, MessageId id) {
  // A linear search is enough for a table this small, and it frees the rows from having to be
  // sorted.
  for (const MessageEntry& m : kMessages) {
    // Anything other than kJapanese gets the English text, so a further language would need a
    // column and a case here.
    if (m.id == id) return language == Language::kJapanese ? m.japanese : m.english;
  }
  // An id without a row ends up as an empty text in both paths: MessageText copies the empty view,
  // and FormatMessage measures a length of 0.
  return {};
}

namespace {

// The format text of `id` formatted printf-style with the arguments that
// follow; only the typed functions below call it, each with the arguments
// its text's conversions take.
std::string FormatMessage(Language language, MessageId id, ...) {
  // vsnprintf needs a NUL-terminated format, which a string_view doesn't promise, hence the copy
  // into a string.
  const std::string format(MessageFormat(language, id));
  va_list args;
  // va_start has to name the last parameter before the ellipsis; a parameter added after `id`
  // would have to take its place here.
  va_start(args, id);
  va_list copy;
  // A va_list can be walked only once, and the arguments are needed twice: the copy serves the
  // measuring pass, while `args` stays at the first argument for the writing pass.
  va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // With a null buffer of size 0 nothing is written; the return value is the length the whole text
  // would have, in bytes and without the terminating NUL. For "Recovered. [%s]" with "a.zef" that
  // is 12 + 5 + 1 = 18.
  const int needed = std::vsnprintf(nullptr, 0, format.c_str(), copy);
  va_end(copy);
  std::string text;
  // A negative length reports a formatting error and 0 an empty result; both leave `text` empty,
  // so callers see no difference between them.
  if (needed > 0) {
    // One byte more for the NUL that vsnprintf writes: a length of 18 takes a buffer of 19.
    // Without it the last character would be cut off.
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format.c_str(), args);
    // The explicit length leaves the terminating NUL out of the string.
    text.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
#pragma GCC diagnostic pop
  // Stands outside the branch so that the list begun by va_start is also ended when nothing was
  // formatted.
  va_end(args);
  return text;
}

// A count for a "% 4d": the largest int stands for anything beyond it.
[[nodiscard]] int CountArgument(unsigned count) noexcept {
  // The comparison is made in unsigned, before the cast, so the cast only sees values an int can
  // hold. With a 32-bit int, 12 stays 12 and 3000000000 becomes 2147483647.
  return count > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// A "%s" argument, NUL-terminated (the conversion ends at a NUL inside it).
[[nodiscard]] std::string TextArgument(std::string_view text) { return std::string(text); }

}  // namespace

std::string MessageText(Language language, MessageId id) {
  // The raw format is examined before it is handed out, so an id such as kAbout gives an empty
  // string and not a text with a bare "%s" in it.
  const std::string_view format = MessageFormat(language, id);
  // A text with arguments has a conversion; no text without them has a '%'.
  if (format.find('%') != std::string_view::npos) return {};
  return std::string(format);
}

std::string AboutText(Language language, std::string_view title) {
  // The string from TextArgument is a temporary that lives until the end of the full expression,
  // so its c_str() stays valid while FormatMessage runs. Storing that pointer in a variable first
  // would leave it dangling. The other functions with "%s" arguments rely on the same rule.
  return FormatMessage(language, MessageId::kAbout, TextArgument(title).c_str());
}

std::string RecoveredText(Language language, std::string_view name) {
  // The name is passed as an argument and never as part of the format, so a file called
  // "100%s.zef" appears literally.
  return FormatMessage(language, MessageId::kRecovered, TextArgument(name).c_str());
}

std::string AlreadyRecoveredText(Language language, std::string_view name) {
  return FormatMessage(language, MessageId::kAlreadyRecovered, TextArgument(name).c_str());
}

std::string SummaryText(Language language, unsigned recovered, unsigned unrecoverable,
                        unsigned uncorrupted) {
  // "% 4d" pads to four columns and keeps a space in front of a non-negative number: 7 is shown
  // after three spaces, and 12345 after one.
  return FormatMessage(language, MessageId::kSummary, CountArgument(recovered),
                       CountArgument(unrecoverable), CountArgument(uncorrupted));
}

std::string NoRawFilesText(Language language, std::string_view folder) {
  return FormatMessage(language, MessageId::kNoRawFiles, TextArgument(folder).c_str());
}

std::string UnreadableFolderText(Language language, std::string_view folder,
                                 std::string_view reason) {
  // The reason stands before a full stop in English and inside parentheses in Japanese, so it
  // should bring no closing punctuation: "permission denied" gives "Unable to read the folder X:
  // permission denied."
  return FormatMessage(language, MessageId::kUnreadableFolder, TextArgument(folder).c_str(),
                       TextArgument(reason).c_str());
}

std::string ProgressText(Language language, std::size_t file, std::size_t files,
                         std::string_view done, std::string_view total, std::string_view rate,
                         std::string_view left) {
  // The two numbers go to "%zu" as std::size_t, unconverted; the other four arguments arrive as
  // finished text with their units. File 2 of 5 with "1 MB", "4 MB", "1 MB/s" and "3 s" reads
  // "File 2 of 5, 1 MB of 4 MB, 1 MB/s, 3 s left".
  return FormatMessage(language, MessageId::kProgress, file, files, TextArgument(done).c_str(),
                       TextArgument(total).c_str(), TextArgument(rate).c_str(),
                       TextArgument(left).c_str());
}

std::string FindingPastEndText(Language language, std::string_view where) {
  return FormatMessage(language, MessageId::kFindingPastEnd, TextArgument(where).c_str());
}

std::string FindingPreviewStructureText(Language language, std::string_view marker) {
  return FormatMessage(language, MessageId::kFindingPreviewStructure, TextArgument(marker).c_str());
}

std::string FindingThumbnailStructureText(Language language, std::string_view marker) {
  return FormatMessage(language, MessageId::kFindingThumbnailStructure,
                       TextArgument(marker).c_str());
}

std::string CheckSummaryText(Language language, unsigned sound, unsigned needRepair,
                             unsigned damaged) {
  // The order of the arguments decides which line a count lands on: all three have the same type,
  // so a swap would compile and show wrong figures.
  return FormatMessage(language, MessageId::kCheckSummary, CountArgument(sound),
                       CountArgument(needRepair), CountArgument(damaged));
}

std::string FileInHandText(Language language, std::size_t file, std::size_t files,
                           std::string_view name) {
  return FormatMessage(language, MessageId::kFileInHand, file, files, TextArgument(name).c_str());
}

std::string FailuresFoundText(Language language, unsigned files) {
  // The format has "%u" here, so the unsigned count is passed as it is, without the cap that
  // CountArgument sets for "% 4d".
  return FormatMessage(language, MessageId::kFailuresFound, files);
}

std::string CheckedText(Language language, std::size_t files) {
  // Says that Repair will recover the files, whatever the check found; the caller picks
  // CheckedNoneText when none needs a repair.
  return FormatMessage(language, MessageId::kChecked, files);
}

std::string WaitingText(Language language, std::size_t drops) {
  return FormatMessage(language, MessageId::kWaiting, drops);
}

std::string LogWriteFailedText(Language language, std::string_view log) {
  return FormatMessage(language, MessageId::kLogWriteFailed, TextArgument(log).c_str());
}

std::string KindCountsText(Language language, std::size_t good, std::size_t skipped,
                           std::size_t needRepair, std::size_t failed) {
  // Four counts of one type, told apart by position alone: 3, 1, 0 and 2 give "3 OK, 1 skipped, 0
  // need repair, 2 failed".
  return FormatMessage(language, MessageId::kKindCounts, good, skipped, needRepair, failed);
}

std::string StoppingAfterText(Language language, std::string_view name) {
  return FormatMessage(language, MessageId::kStoppingAfter, TextArgument(name).c_str());
}

std::string NotProcessedText(Language language, std::size_t files) {
  // Zero gets no special treatment and reads "0 file(s) were not processed.", so a caller that
  // wants silence in that case has to test for it first.
  return FormatMessage(language, MessageId::kNotProcessed, files);
}

std::string DropWaitingTooText(Language language, std::size_t drops) {
  return FormatMessage(language, MessageId::kDropWaitingToo, drops);
}

std::string RepairFilesText(Language language, std::size_t files) {
  return FormatMessage(language, MessageId::kRepairFiles, files);
}

std::string CheckedNoneText(Language language, std::size_t files) {
  return FormatMessage(language, MessageId::kCheckedNone, files);
}

std::string NothingOpensText(Language language, std::string_view path) {
  return FormatMessage(language, MessageId::kNothingOpens, TextArgument(path).c_str());
}

std::string VersionText(Language language, std::string_view version) {
  return FormatMessage(language, MessageId::kVersion, TextArgument(version).c_str());
}

}  // namespace mendora
