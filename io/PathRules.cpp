#include "io/PathRules.h"

#include <cstdint>

namespace mendora {

std::string_view FileNameOf(std::string_view path) noexcept {
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind(kPathSeparator);
  if (slash == std::string_view::npos) return {};
  std::string_view folder = path.substr(0, slash);
  while (!folder.empty() && folder.back() == kPathSeparator) folder.remove_suffix(1);
  if (folder.empty()) return std::string(1, kPathSeparator);  // the root keeps its separator
  return std::string(folder);
}

std::string_view ExtensionOf(std::string_view path) noexcept {
  const std::string_view name = FileNameOf(path);
  if (name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view StemOf(std::string_view path) noexcept {
  const std::string_view name = FileNameOf(path);
  return name.substr(0, name.size() - ExtensionOf(path).size());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != kPathSeparator) joined += kPathSeparator;
  joined += name;
  return joined;
}

std::filesystem::path MakeAbsolute(const std::string& file,
                                   const std::filesystem::path& workingDirectory) {
  if (!file.empty() && file.front() == kPathSeparator) return file;
  std::string joined = workingDirectory.native();
  if (joined.empty() || joined.back() != kPathSeparator) joined += kPathSeparator;
  return joined + file;
}

bool ExtensionIs(std::string_view extension, std::string_view wanted) noexcept {
  if (extension.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char w = wanted[i];
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}

bool HasRawExtension(std::string_view path) noexcept {
  const std::string_view extension = ExtensionOf(path);
  return ExtensionIs(extension, ".zef") || ExtensionIs(extension, ".zem");
}

namespace {

// Length of the well-formed, printable UTF-8 sequence at the start of `s`,
// or 0 (C0 controls and DEL give 0 too).
// Overlong forms, surrogates and values past U+10FFFF are refused.
[[nodiscard]] std::size_t Utf8SequenceLength(std::string_view s) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x20 || b0 == 0x7F) return 0;  // control characters
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong 3-byte forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;   // no overlong 4-byte forms
    if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string Utf8Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = Utf8SequenceLength(bytes);
    if (n == 0) {
      text += kReplacementCharacter;
      bytes.remove_prefix(1);
    } else {
      text += bytes.substr(0, n);
      bytes.remove_prefix(n);
    }
  }
  return text;
}

}  // namespace mendora
