#include "io/PathRules.h"

#include <cstdint>

namespace mendora {

namespace {

// Where the root of `path` ends on Windows: after "C:" (a drive), or 0.
[[nodiscard]] std::size_t DriveLength(NativeView path) noexcept {
#ifdef _WIN32
  const auto letter = [](NativeChar c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == L':') return 2;
#else
  (void)path;
#endif
  return 0;
}

// The position of the last separator of `path`, or npos.
[[nodiscard]] std::size_t LastSeparator(NativeView path) noexcept {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return i - 1;
  }
  return NativeView::npos;
}

}  // namespace

bool IsPathSeparator(NativeChar c) noexcept {
#ifdef _WIN32
  return c == L'\\' || c == L'/';
#else
  return c == '/';
#endif
}

NativeView FileNameOf(NativeView path) noexcept {
  const std::size_t slash = LastSeparator(path);
  if (slash != NativeView::npos) return path.substr(slash + 1);
  return path.substr(DriveLength(path));
}

NativeString FolderOf(NativeView path) {
  const std::size_t drive = DriveLength(path);
  const std::size_t slash = LastSeparator(path);
  if (slash == NativeView::npos) return NativeString(path.substr(0, drive));
  NativeView folder = path.substr(0, slash);
  while (folder.size() > drive && IsPathSeparator(folder.back())) folder.remove_suffix(1);
  // A root keeps its separator: "/", "C:\\".
  if (folder.size() == drive) return NativeString(path.substr(0, drive + 1));
  return NativeString(folder);
}

NativeView ExtensionOf(NativeView path) noexcept {
  const NativeView name = FileNameOf(path);
  const NativeChar dotChars[] = {'.', '.'};
  const NativeView dot1(dotChars, 1);
  const NativeView dot2(dotChars, 2);
  if (name == dot1 || name == dot2) return {};
  const std::size_t dot = name.rfind(NativeChar('.'));
  return dot == NativeView::npos ? NativeView() : name.substr(dot);
}

NativeView StemOf(NativeView path) noexcept {
  const NativeView name = FileNameOf(path);
  return name.substr(0, name.size() - ExtensionOf(path).size());
}

NativeString JoinPath(NativeView folder, NativeView name) {
  NativeString joined(folder);
  if (!joined.empty() && !IsPathSeparator(joined.back()) && DriveLength(joined) != joined.size()) {
    joined += kPathSeparator;
  }
  joined += name;
  return joined;
}

std::filesystem::path MakeAbsolute(const NativeString& file,
                                   const std::filesystem::path& workingDirectory) {
  const NativeString& base = workingDirectory.native();
#ifdef _WIN32
  const std::size_t drive = DriveLength(file);
  if (drive != 0) {
    if (file.size() > drive && IsPathSeparator(file[drive])) return file;  // C:\a.zef
    // "D:a.zef": relative to that drive's own working directory, which only
    // the system knows.
    if (DriveLength(base) == drive && (base[0] | 0x20) == (file[0] | 0x20)) {
      return JoinPath(base, NativeView(file).substr(drive));
    }
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(file, error);
    return error ? std::filesystem::path(file) : whole;
  }
  if (!file.empty() && IsPathSeparator(file.front())) {
    // "\\server\share\a.zef", "\\?\C:\a.zef": whole already.
    if (file.size() > 1 && IsPathSeparator(file[1])) return file;
    // "\a.zef": the root of the working directory's drive.
    const std::size_t baseDrive = DriveLength(base);
    return baseDrive != 0 ? base.substr(0, baseDrive) + file : file;
  }
#else
  if (!file.empty() && IsPathSeparator(file.front())) return file;
#endif
  return JoinPath(base, file);
}

NativeString NativeFromAscii(std::string_view ascii) {
  return NativeString(ascii.begin(), ascii.end());
}

bool ExtensionIs(NativeView extension, std::string_view wanted) noexcept {
  if (extension.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    NativeChar c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<NativeChar>(c - 'A' + 'a');
    char w = wanted[i];
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != static_cast<NativeChar>(static_cast<unsigned char>(w))) return false;
  }
  return true;
}

bool HasRawExtension(NativeView path) noexcept {
  const NativeView extension = ExtensionOf(path);
  return ExtensionIs(extension, ".zef") || ExtensionIs(extension, ".zem");
}

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// C0 controls and DEL: valid Unicode, but a line feed in a name would split
// the log's lines.
[[nodiscard]] bool IsControl(char32_t c) noexcept { return c < 0x20 || c == 0x7F; }

// What starts `s` (not empty): a well-formed UTF-8 sequence of `length`
// bytes, or the maximal subpart of an ill-formed one: the longest start of
// `s` that begins some well-formed sequence but is not one, or its first
// byte alone when no sequence begins so (a continuation byte, C0, C1, F5 to
// FF). That is the practice the Unicode Standard recommends (U+FFFD
// Substitution of Maximal Subparts): each maximal subpart becomes one
// U+FFFD, so a sequence cut short shows as one, a lone byte as one.
// Overlong forms, surrogates and values past U+10FFFF are ill-formed.
struct Utf8Unit {
  std::size_t length;
  bool wellFormed;
};

[[nodiscard]] Utf8Unit FirstUtf8Unit(std::string_view s) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return {1, true};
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
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const bool fits = i < s.size() && byte(i) >= (i == 1 ? low : 0x80) && byte(i) <= (i == 1 ? high : 0xBF);
    if (!fits) return {i, false};
  }
  return {length, true};
}

// `bytes` as well-formed UTF-8, each maximal ill-formed subpart replaced by
// U+FFFD and, with `replaceControls`, each control character too.
[[nodiscard]] std::string Utf8FromBytes(std::string_view bytes, bool replaceControls) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Unit unit = FirstUtf8Unit(bytes);
    if (!unit.wellFormed || (replaceControls && unit.length == 1 &&
                             IsControl(static_cast<std::uint8_t>(bytes[0])))) {
      text += kReplacementCharacter;
    } else {
      text += bytes.substr(0, unit.length);
    }
    bytes.remove_prefix(unit.length);
  }
  return text;
}

}  // namespace

std::string Utf8Text(std::string_view bytes) { return Utf8FromBytes(bytes, true); }

#ifdef _WIN32
namespace {

void PutUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

[[nodiscard]] bool IsHighSurrogate(char32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
[[nodiscard]] bool IsLowSurrogate(char32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// `utf16` as UTF-8, each unpaired surrogate (the UTF-16 counterpart of an
// ill-formed sequence) replaced by U+FFFD and, with `replaceControls`, each
// control character too.
[[nodiscard]] std::string Utf8FromUtf16(std::wstring_view utf16, bool replaceControls) {
  std::string text;
  text.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    if (replaceControls && IsControl(unit)) {
      text += kReplacementCharacter;
    } else if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      PutUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      text += kReplacementCharacter;  // an unpaired surrogate
    } else {
      PutUtf8(text, unit);
    }
  }
  return text;
}

}  // namespace

std::string Utf8Text(std::wstring_view utf16) { return Utf8FromUtf16(utf16, true); }

std::string UnicodeText(NativeView native) { return Utf8FromUtf16(native, false); }

bool IsUnicode(NativeView native) noexcept {
  for (std::size_t i = 0; i < native.size(); ++i) {
    const char32_t unit = native[i];
    if (IsHighSurrogate(unit) && i + 1 < native.size() && IsLowSurrogate(native[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      return false;
    }
  }
  return true;
}
#else
std::string UnicodeText(NativeView native) { return Utf8FromBytes(native, false); }

bool IsUnicode(NativeView native) noexcept {
  while (!native.empty()) {
    const Utf8Unit unit = FirstUtf8Unit(native);
    if (!unit.wellFormed) return false;
    native.remove_prefix(unit.length);
  }
  return true;
}
#endif

#ifdef _WIN32
std::string NativeToUtf8(NativeView native) {
  std::string text;
  text.reserve(native.size());
  for (std::size_t i = 0; i < native.size(); ++i) {
    const char32_t unit = native[i];
    if (IsHighSurrogate(unit) && i + 1 < native.size() && IsLowSurrogate(native[i + 1])) {
      PutUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(native[i + 1]) - 0xDC00));
      ++i;
    } else {
      PutUtf8(text, unit);  // an unpaired surrogate too
    }
  }
  return text;
}

NativeString Utf8ToNative(std::string_view utf8) {
  NativeString native;
  native.reserve(utf8.size());
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t b0 = byte(i);
    std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    bool whole = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (byte(i + k) & 0xC0) == 0x80;
    if (!whole) {
      native += static_cast<wchar_t>(0xFFFD);  // not UTF-8 at all
      ++i;
      continue;
    }
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      native += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      native += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c < 0x10000) {
      native += static_cast<wchar_t>(c);
    } else {
      native += static_cast<wchar_t>(0xFFFD);
    }
    i += length;
  }
  return native;
}
#else
std::string NativeToUtf8(NativeView native) { return std::string(native); }
NativeString Utf8ToNative(std::string_view utf8) { return NativeString(utf8); }
#endif

std::string PathText(const std::filesystem::path& path) { return Utf8Text(path.native()); }

}  // namespace mendora
