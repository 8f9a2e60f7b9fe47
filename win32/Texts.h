#pragma once
// What the window shows, in Windows' terms: UTF-16 text from the core's
// UTF-8, the string table of the user's language, the program file's own
// version block and its notices resource.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "resources/Messages.h"

namespace mendora::win32 {

[[nodiscard]] std::wstring Wide(std::string_view utf8);
[[nodiscard]] std::string Utf8(std::wstring_view wide);
// Line ends "\n" become "\r\n", as an edit control shows them.
[[nodiscard]] std::wstring WindowText(std::string_view utf8);
// A path as people read it (the lines' and the run log's form).
[[nodiscard]] std::wstring PathForPeople(const std::filesystem::path& path);

// The language of the string table that `language` reads: 0x0409 or 0x0411.
[[nodiscard]] LANGID LanguageId(Language language);

// Text `id` of the string table in `language`, looked up in that language
// whatever the thread's locale says; empty when the table has none.
[[nodiscard]] std::wstring LoadText(Language language, MessageId id);

// A button's text with its Alt key: the first `at` in it marked in English,
// "(&X)" added in Japanese (before a closing "...").
[[nodiscard]] std::wstring WithAltKey(Language language, std::wstring text, wchar_t at);

// One value of the running program's version block ("ProductVersion",
// "LegalCopyright"), read afresh from its file; empty when there is none.
[[nodiscard]] std::wstring VersionString(std::wstring_view name);

// The notices resource ("TXT" 135) as text; empty when it is missing.
[[nodiscard]] std::wstring NoticesText();

// A control's text.
[[nodiscard]] std::wstring ControlText(HWND control);

}  // namespace mendora::win32
