#pragma once
// The window's own settings in the current user's registry: the chosen
// folder for the repaired copies and whether the copies go there. The key
// is the one Qt's settings of the same program use on Windows
// (HKEY_CURRENT_USER\Software\Tarnwick Corporation\Mendora\RepairedCopies,
// values "Folder" and "IntoFolder"), made when first saved.

#include <filesystem>
#include <string>

namespace mendora::win32 {

struct CopiesChoice {
  std::filesystem::path folder;  // absolute, or empty
  bool intoFolder = false;
};

inline constexpr wchar_t kSettingsKey[] = L"Software\\Tarnwick Corporation\\Mendora";

// Read from `key` under HKEY_CURRENT_USER; a folder that is not absolute is
// left out (a batch would take it against the working folder).
[[nodiscard]] CopiesChoice LoadCopiesChoice(const std::wstring& key);
// False when the registry refused it; the window goes on without.
bool SaveCopiesChoice(const std::wstring& key, const CopiesChoice& choice);

}  // namespace mendora::win32
