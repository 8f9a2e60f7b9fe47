#include "batch/RecoveredPath.h"

#include <algorithm>
#include <string>
#include <utility>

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

// The most digits of an n that MakeRecoveredPath can reach (unsigned long
// long holds every number of 19 digits).
constexpr std::size_t kMostDigits = 19;

[[nodiscard]] bool EndsWith(NativeView text, NativeView end) noexcept {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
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

std::optional<NativeString> OriginalNameOf(NativeView name, unsigned long long* number) {
  const NativeView extension = ExtensionOf(name);
  NativeView stem = StemOf(name);
  unsigned long long n = 0;
  if (!stem.empty() && stem.back() == NativeChar(')')) {
    const std::size_t open = stem.rfind(NativeChar('('));
    if (open == NativeView::npos) return std::nullopt;
    const NativeView digits = stem.substr(open + 1, stem.size() - open - 2);
    if (digits.empty() || digits.size() > kMostDigits || digits.front() == NativeChar('0')) {
      return std::nullopt;
    }
    for (const NativeChar c : digits) {
      if (c < NativeChar('0') || c > NativeChar('9')) return std::nullopt;
      n = n * 10 + static_cast<unsigned long long>(c - NativeChar('0'));
    }
    stem = stem.substr(0, open);
  }
  const NativeString mark = NativeFromAscii("_recovered");
  if (!EndsWith(stem, mark)) return std::nullopt;
  if (number != nullptr) *number = n;
  NativeString original(stem.substr(0, stem.size() - mark.size()));
  original += extension;
  return original;
}

std::vector<std::filesystem::path> RecoveredCopiesOf(const std::filesystem::path& input,
                                                     NativeView folder) {
  const NativeView wanted = FileNameOf(input.native());
  std::vector<std::pair<unsigned long long, std::filesystem::path>> found;
  const auto names = FolderNames(NativeString(folder));
  if (!names) return {};
  for (const NativeString& name : *names) {
    unsigned long long n = 0;
    const std::optional<NativeString> original = OriginalNameOf(name, &n);
    if (original && *original == wanted) found.emplace_back(n, JoinPath(folder, name));
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::filesystem::path> copies;
  copies.reserve(found.size());
  for (auto& [n, path] : found) copies.push_back(std::move(path));
  return copies;
}

}  // namespace mendora
