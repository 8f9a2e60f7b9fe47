/*
 * Loads and saves the copies choice as two text values under a subkey of the caller's key in
 * HKEY_CURRENT_USER. Loading checks what it reads, so a missing, odd or partly written entry falls
 * back to the defaults instead of reaching the window.
 */
#include "win32/Settings.h"

#include <windows.h>

#include <vector>

namespace mendora::win32 {
namespace {

const wchar_t kSubkey[] = L"\\RepairedCopies";

std::wstring ReadText(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ || bytes == 0 || bytes > 65536 * sizeof(wchar_t)) {
    return {};
  }
  // The extra zeroed unit ends the text even when the stored value has no terminator: 6 bytes give
  // 4 units, of which the call can fill 3.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(text.data());
}

bool WriteText(HKEY key, const wchar_t* name, const std::wstring& value) {
  // REG_SZ data counts its terminator, so "true" is written as 5 units, 10 bytes.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
}

}  // namespace

CopiesChoice LoadCopiesChoice(const std::wstring& key) {
  CopiesChoice choice;
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, (key + kSubkey).c_str(), 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return choice;
  }
  choice.folder = ReadText(opened, L"Folder");
  if (!choice.folder.is_absolute()) choice.folder.clear();
  // Without a usable folder the flag stays false whatever is stored, so intoFolder never comes
  // back true beside an empty folder.
  choice.intoFolder = !choice.folder.empty() && ReadText(opened, L"IntoFolder") == L"true";
  ::RegCloseKey(opened);
  return choice;
}

bool SaveCopiesChoice(const std::wstring& key, const CopiesChoice& choice) {
  HKEY created = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, (key + kSubkey).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &created, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool saved = WriteText(created, L"Folder", choice.folder.wstring()) &&
                     WriteText(created, L"IntoFolder", choice.intoFolder ? L"true" : L"false");
  ::RegCloseKey(created);
  return saved;
}

}  // namespace mendora::win32
