/*
 * Converts text between the core's UTF-8 and Windows' UTF-16, and reads texts out of the running
 * program: its string table, version block and notices. The readers report failure as an empty
 * string, so a caller can't tell a missing text from an empty one. Conversions call the system
 * twice, first to measure and then to fill.
 */
#include "win32/Texts.h"

#include <cwctype>
#include <vector>

#include "io/PathRules.h"
#include "win32/ResourceIds.h"

namespace mendora::win32 {

std::wstring Wide(std::string_view utf8) {
  // The system call fails on a length of 0, so empty text is answered here. With an explicit
  // length no terminator is counted in the result.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::wstring WindowText(std::string_view utf8) {
  const std::wstring wide = Wide(utf8);
  std::wstring text;
  text.reserve(wide.size() + wide.size() / 16);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Only a lone "\n" gains a "\r": "a\nb" becomes "a\r\nb", while an existing "\r\n" stays as it
    // is.
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) text += L'\r';
    text += wide[i];
  }
  return text;
}

std::wstring PathForPeople(const std::filesystem::path& path) { return Wide(PathText(path)); }

LANGID LanguageId(Language language) {
  return language == Language::kJapanese ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                                         : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

std::wstring LoadText(Language language, MessageId id) {
  // A string table block holds 16 texts, each a count and that many UTF-16
  // units; block n holds ids 16(n-1) to 16n-1.
  const auto number = static_cast<unsigned>(id);
  HMODULE module = ::GetModuleHandleW(nullptr);
  // Id 35 is in block 35 / 16 + 1 = 3 at index 35 % 16 = 3, so the loop below steps over three
  // texts to reach it.
  HRSRC found = ::FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */,
                                  MAKEINTRESOURCEW(number / 16 + 1), LanguageId(language));
  if (found == nullptr) return {};
  HGLOBAL loaded = ::LoadResource(module, found);
  const DWORD size = ::SizeofResource(module, found);
  const auto* units = static_cast<const WCHAR*>(loaded ? ::LockResource(loaded) : nullptr);
  if (units == nullptr) return {};
  const std::size_t count = size / sizeof(WCHAR);
  std::size_t at = 0;
  for (unsigned index = 0; index < 16 && at < count; ++index) {
    const std::size_t length = units[at++];
    // A count that runs past the resource's end would make the copy read outside it.
    if (length > count - at) return {};
    if (index == number % 16) return std::wstring(units + at, length);
    at += length;
  }
  return {};
}

std::wstring WithAltKey(Language language, std::wstring text, wchar_t at) {
  const std::wstring mark = std::wstring(L"(&") + static_cast<wchar_t>(std::towupper(at)) + L")";
  const std::wstring ellipsis = L"...";
  // The dots are split off so the mark lands before them: with at = L'f', Japanese "X..." becomes
  // "X(&F)...".
  const bool dots = text.size() >= 3 && text.compare(text.size() - 3, 3, ellipsis) == 0;
  if (language == Language::kJapanese) {
    if (dots) return text.substr(0, text.size() - 3) + mark + ellipsis;
    return text + mark;
  }
  // The search is case-sensitive: L'f' turns "Add files" into "Add &files". A letter that isn't
  // found is added in capitals at the end, after any dots.
  const std::size_t where = text.find(at);
  if (where == std::wstring::npos) return text + L" " + mark;
  return text.insert(where, L"&");
}

std::wstring VersionString(std::wstring_view name) {
  // The program's own path, however long.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that doesn't fit is cut and the buffer's full size returned, so only a smaller length
    // proves it whole. The buffer doubles from 260 up to 33280 units, then the search gives up.
    if (length < path.size()) break;
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.data(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size, 0);
  if (!::GetFileVersionInfoW(path.data(), 0, size, block.data())) return {};
  // The values are looked up under Japanese (0x0411) and Unicode (0x04b0, code page 1200),
  // whatever language the window shows. The version resource must keep its strings under this
  // pair, or every lookup comes back empty.
  const std::wstring query = L"\\StringFileInfo\\041104b0\\" + std::wstring(name);
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) {
    return {};
  }
  // value points into block, so the text is copied out before block goes. The reported length can
  // include the terminator, which is trimmed next.
  std::wstring text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::wstring NoticesText() {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(MENDORA_IDR_NOTICES), L"TXT");
  if (found == nullptr) return {};
  HGLOBAL loaded = ::LoadResource(module, found);
  const DWORD size = ::SizeofResource(module, found);
  const auto* bytes = static_cast<const char*>(loaded ? ::LockResource(loaded) : nullptr);
  if (bytes == nullptr) return {};
  // The resource has no terminator: exactly its size is converted.
  return Wide(std::string_view(bytes, size));
}

std::wstring ControlText(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  if (length <= 0) return {};
  // GetWindowTextW writes a terminator too, hence one unit more. The measured length may exceed
  // the real one, so the text is cut to what was copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

}  // namespace mendora::win32
