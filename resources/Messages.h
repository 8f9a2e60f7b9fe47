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
