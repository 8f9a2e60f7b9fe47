#pragma once
// The language the user reads the program's texts in.

namespace mendora {

// True when the user's language is Japanese: on Linux the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty begins with "ja"; on Windows
// the primary language of the user's UI language (GetUserDefaultUILanguage)
// is Japanese.
[[nodiscard]] bool UserLanguageIsJapanese();

}  // namespace mendora
