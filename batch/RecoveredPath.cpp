#include "batch/RecoveredPath.h"

#include <string>

#include "io/Folder.h"
#include "io/PathRules.h"

namespace mendora {
namespace {

// "(n)", the mark that tells the n-th free name from the taken ones. Built
// by appending: "(" + std::to_string(n) prepends into the number's own
// buffer, which GCC 12 in Release misreads as an overlapping copy.
[[nodiscard]] NativeString NumberMark(unsigned long long n) {
  std::string mark = "(";
  mark += std::to_string(n);
  mark += ')';
  return NativeFromAscii(mark);
}

}  // namespace

std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input) {
  return MakeRecoveredPath(input, FolderOf(input.native()));
}

std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input, NativeView folder) {
  const NativeString& text = input.native();
  const NativeString base = NativeString(StemOf(text)) + NativeFromAscii("_recovered");
  // The extension keeps its letter case: IMG.ZEF gives IMG_recovered.ZEF.
  const NativeString extension(ExtensionOf(text));

  std::filesystem::path candidate = JoinPath(folder, base + extension);
  // No upper limit: each candidate that exists is a real object in the
  // folder, so the search ends after at most as many steps as it has entries.
  for (unsigned long long n = 1; PathIsTaken(candidate); ++n) {
    candidate = JoinPath(folder, base + NumberMark(n) + extension);
  }
  return candidate;
}

}  // namespace mendora
