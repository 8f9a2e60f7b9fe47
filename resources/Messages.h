#pragma once
// The program's texts, in English and Japanese, loaded by id and formatted
// printf-style. Window and terminal texts end lines with "\n" only.

#include <cstdarg>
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
  kUnreadableFolder = 115, // "%s": a folder that cannot be read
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
};

enum class Language { kEnglish, kJapanese };

// Japanese when the first set of LC_ALL, LC_MESSAGES, LANG begins with "ja".
[[nodiscard]] Language LanguageFromEnvironment();

// The format text of `id` in `language`. Unknown ids give an empty text.
[[nodiscard]] std::string_view MessageFormat(Language language, MessageId id);

// The text of `id` formatted printf-style with the arguments that follow.
[[nodiscard]] std::string FormatMessage(Language language, MessageId id, ...);

// The product title, used in captions and as the "%s" of text 101.
inline constexpr std::string_view kProductTitle = "Mendora";

}  // namespace mendora
