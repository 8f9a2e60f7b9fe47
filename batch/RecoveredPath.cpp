#include "batch/RecoveredPath.h"

#include <sys/stat.h>

#include <string>

#include "io/PathRules.h"

namespace mendora {

bool PathIsTaken(const std::filesystem::path& path) noexcept {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input) {
  const std::string& text = input.native();
  const std::string folder = FolderOf(text);
  const std::string base = std::string(StemOf(text)) + "_recovered";
  // The extension keeps its letter case: IMG.ZEF gives IMG_recovered.ZEF.
  const std::string_view extension = ExtensionOf(text);

  std::filesystem::path candidate = JoinPath(folder, base + std::string(extension));
  // No upper limit: each candidate that exists is a real object in the
  // folder, so the search ends after at most as many steps as it has entries.
  for (unsigned long long n = 1; PathIsTaken(candidate); ++n) {
    candidate = JoinPath(folder, base + "(" + std::to_string(n) + ")" + std::string(extension));
  }
  return candidate;
}

}  // namespace mendora
