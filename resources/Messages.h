#pragma once
// The program's texts, in English and Japanese, by id. A text without
// arguments comes from MessageText; each text with arguments has a function
// of its own below, whose parameters are the text's arguments in order.
// Window and terminal texts end lines with "\n" only.

#include <cstddef>
#include <string>
#include <string_view>

namespace mendora {

enum class MessageId : int {
  kAbout = 101,            // "About %s"
  kDropPrompt = 102,       // initial text of the output area
  kRecovered = 103,        // "Recovered. [%s]"
  kNoRepairNeeded = 104,
  kUnrecoverable = 105,
  kCannotOpen = 106,
  kNotZefZem = 107,
  kCompleted = 109,
  kDriveError = 110,       // stops the batch
  kClose = 111,
  kSummary = 112,          // three "% 4d": recovered, unrecoverable, uncorrupted
  kStopped = 113,          // in place of 109 after a stop request
  kNoRawFiles = 114,       // "%s": a folder that holds no .zef/.zem file
  kUnreadableFolder = 115, // "%s", "%s": a folder that cannot be read, and why
  kProgress = 116,         // mendora-cli's progress line, see cli/ProgressLine.h
  kCheckSound = 117,       // --check: the verdicts and findings of one file
  kCheckLevel1 = 118,
  kCheckLevel2 = 119,
  kCheckDamaged = 120,     // sound order, but findings follow
  kFindingPastEnd = 121,   // "%s": what runs past the end of the file
  kFindingPreview = 122,
  kFindingThumbnail = 123,
  kCheckSummary = 124,     // three "% 4d": sound, need a repair, damaged or unreadable
  kCheckCompleted = 125,   // in place of 109 after a check
  kCheckStopped = 126,     // in place of 113 after a check
  kAddFiles = 127,         // the window's buttons and dialogs
  kAddFolder = 128,
  kStop = 129,             // Close during a batch
  kFileInHand = 130,       // "%zu", "%zu", "%s": file i of N and its name
  kOpenFolder = 131,
  kShowLog = 132,
  kRepair = 133,
  kStopAndClose = 134,     // the question when the window is closed mid-batch
  kFailuresFound = 135,    // "%u": files that could not be recovered
  kFileFilter = 136,       // the Add Files dialog's filter for raw files
  kAllFiles = 137,         // its filter for every file
  kColumnFile = 138,       // the result list's column titles
  kColumnOutcome = 139,
  kChecked = 140,          // after the check of files from the command line
  kDescription = 141,      // --help: what the program does
  kFilesArgument = 142,    // --help: the FILE arguments
  kWaiting = 143,          // "%zu": drops waiting for the running batch
  kOutOfMemory = 144,      // a batch ended by a lack of memory
  kLogWriteFailed = 145,   // "%s": the run log that could not be written
  kOk = 146,               // the About box's button
  kVersion = 147,          // "%s": the About box's version line
  kCheckOutOfOrderDamaged = 148,  // --check: damaged order, no repair possible; findings follow
  kDriveStopped = 149,     // in place of 109 after message 110 ended the batch
  kPathMissing = 150,      // a given path that does not exist
  kStopping = 152,         // mendora-cli: the first interrupt was heard
  kNeedsAttention = 154,   // mendora-cli: heads the list of files that need attention
  kFindingPreviewStructure = 160,    // "%s": the marker the preview JPEG lacks
  kFindingThumbnailStructure = 161,  // "%s": the marker the thumbnail JPEG lacks
  kAlreadyRecovered = 151, // "%s": a sound repair of the file stands already, under this name
  kSaveCopiesTo = 153,     // the window's choice of a folder for the repaired copies
  kRepairAgain = 155,      // the window's choice to repair files already recovered
  kBesideOriginals = 156,  // the other choice of 153: each copy beside its original
  kColumnStatus = 185,     // the result list's further column titles
  kColumnFolder = 186,
  kColumnCopy = 187,
  kKindGood = 188,         // the status column's words, by row kind
  kKindSkipped = 189,
  kKindNeedsRepair = 190,
  kKindFailed = 191,
  kClear = 192,            // empties the result list
  kProblemsOnly = 193,     // the list's filter
  kKindCounts = 194,       // "%zu" x4: rows good, skipped, needing a repair, failed
  kNextProblem = 195,      // selects the next row with a problem
  kShowInFolder = 196,     // the row's context menu
  kOpen = 197,
  kCopyPath = 198,
  kRepairRowAgain = 199,
  kRunning = 200,          // a group's heading while its batch runs
  kStoppingAfter = 201,    // "%s": the file in hand after Stop
  kNotProcessed = 202,     // "%zu": files a stopped batch did not reach
  kDropWaitingToo = 203,   // "%zu": the question after Stop when drops wait
  kRepairFiles = 204,      // "%zu": the Repair button after a check
  kCheckedNone = 205,      // "%zu": a check that found nothing to repair
  kNothingOpens = 206,     // "%s": a folder or log no program could open
  kDetailPath = 207,       // the details pane's labels
  kDetailReason = 208,
  kDetailLogLine = 209,
  // mendora-cli's --help: how a batch is stopped, by platform. POSIX: by
  // signals; Windows: by the console's keys and its closing.
  kHelpStopSignals = 170,      // the paragraph on stopping
  kHelpStopKeys = 171,
  kHelpExitStopSignals = 172,  // the line of exit status 4
  kHelpExitStopKeys = 173,
  kHelpSlashQuestion = 174,    // Windows: the "/?" line of the options
  kStoppingKeys = 180,         // Windows: 152 with the key to press again
  // The Windows window's --help: its two options.
  kWindowHelpOption = 230,
  kWindowVersionOption = 231,
  // Why a file or a folder could not be opened or read, as a system call
  // failed: words that follow a colon (115) or stand as a reason; the
  // system's own words for any other failure (io/SystemFailure.h).
  kPermissionDenied = 175,  // EACCES, EPERM
  kTooManyOpenFiles = 176,  // EMFILE, ENFILE: the machine's failure, not the file's
  kPathTooLong = 177,       // ENAMETOOLONG
  kLinkLoop = 178,          // ELOOP
  kInputOutputError = 179,  // EIO
};

enum class Language { kEnglish, kJapanese };

// Japanese when the user's language is (io/UserLanguage.h), else English.
[[nodiscard]] Language LanguageFromEnvironment();

// The text of `id` in `language`, for an id whose text takes no arguments.
// An id whose text takes arguments, or an unknown one, gives an empty text.
[[nodiscard]] std::string MessageText(Language language, MessageId id);

// The texts with arguments. A count beyond what a "% 4d" holds is shown as
// the largest it holds (2147483647).

// 101: `title` is kProductTitle.
[[nodiscard]] std::string AboutText(Language language, std::string_view title);
// 103: the repaired copy's file name.
[[nodiscard]] std::string RecoveredText(Language language, std::string_view name);
// 151: the file name of the repaired copy found.
[[nodiscard]] std::string AlreadyRecoveredText(Language language, std::string_view name);
// 112: the batch's tally.
[[nodiscard]] std::string SummaryText(Language language, unsigned recovered,
                                      unsigned unrecoverable, unsigned uncorrupted);
// 114: the folder as it was given.
[[nodiscard]] std::string NoRawFilesText(Language language, std::string_view folder);
// 115: the folder as it was met, and why it cannot be read (the text of 175
// to 179, or the system's own words).
[[nodiscard]] std::string UnreadableFolderText(Language language, std::string_view folder,
                                               std::string_view reason);
// 116: file `file` (from 1) of `files`, then the byte counts, rate and time
// left as cli/ProgressLine.h writes them.
[[nodiscard]] std::string ProgressText(Language language, std::size_t file, std::size_t files,
                                       std::string_view done, std::string_view total,
                                       std::string_view rate, std::string_view left);
// 121: what runs past the end of the file, in plain words.
[[nodiscard]] std::string FindingPastEndText(Language language, std::string_view where);
// 160 and 161: the marker ("SOI", "SOF", "EOI") the preview or the thumbnail
// JPEG lacks.
[[nodiscard]] std::string FindingPreviewStructureText(Language language, std::string_view marker);
[[nodiscard]] std::string FindingThumbnailStructureText(Language language,
                                                        std::string_view marker);
// 124: the check's tally.
[[nodiscard]] std::string CheckSummaryText(Language language, unsigned sound, unsigned needRepair,
                                           unsigned damaged);
// 130: file `file` (from 1) of `files` and its name.
[[nodiscard]] std::string FileInHandText(Language language, std::size_t file, std::size_t files,
                                         std::string_view name);
// 135: files that could not be recovered.
[[nodiscard]] std::string FailuresFoundText(Language language, unsigned files);
// 140: files checked.
[[nodiscard]] std::string CheckedText(Language language, std::size_t files);
// 143: drops waiting.
[[nodiscard]] std::string WaitingText(Language language, std::size_t drops);
// 145: the run log's path.
[[nodiscard]] std::string LogWriteFailedText(Language language, std::string_view log);
// 194: rows of each kind in the result list.
[[nodiscard]] std::string KindCountsText(Language language, std::size_t good, std::size_t skipped,
                                         std::size_t needRepair, std::size_t failed);
// 201: the name of the file in hand.
[[nodiscard]] std::string StoppingAfterText(Language language, std::string_view name);
// 202: files a stopped batch did not reach.
[[nodiscard]] std::string NotProcessedText(Language language, std::size_t files);
// 203: drops waiting.
[[nodiscard]] std::string DropWaitingTooText(Language language, std::size_t drops);
// 204: files a check found to need a repair.
[[nodiscard]] std::string RepairFilesText(Language language, std::size_t files);
// 205: files checked.
[[nodiscard]] std::string CheckedNoneText(Language language, std::size_t files);
// 206: the path that could not be opened.
[[nodiscard]] std::string NothingOpensText(Language language, std::string_view path);
// 147: the version as shown ("1.0.00.07060").
[[nodiscard]] std::string VersionText(Language language, std::string_view version);

// The product title, used in captions and as the "%s" of text 101.
inline constexpr std::string_view kProductTitle = "Mendora";

}  // namespace mendora
