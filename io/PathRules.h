#pragma once
// How paths are split and joined, on the system's own strings
// (std::filesystem::path::string_type: bytes on Linux, UTF-16 on Windows).
//
// Separators: on Linux '/' only, and a backslash is an ordinary character
// of a file name. On Windows '\' and '/' both, and a drive's colon ends the
// drive ("C:a.zef" is the file a.zef of drive C:); JoinPath writes '\'.
//
//   file name  the last component ("" when the path ends with a separator)
//   folder     the path without its last component and the separators
//              before it; a root keeps its separator ("/", "C:\"); "" for a
//              bare name
//   extension  of the file name, from its last '.' to the end, dot
//              included; "" without a dot and for "." and ".."
//   stem       the file name without its extension

#include <filesystem>
#include <string>
#include <string_view>

namespace mendora {

// One character of a path or file name as the system spells it: char (UTF-8
// bytes) on POSIX systems, wchar_t (UTF-16) on Windows.
using NativeChar = std::filesystem::path::value_type;
using NativeString = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<NativeChar>;

#ifdef _WIN32
inline constexpr NativeChar kPathSeparator = L'\\';
#else
inline constexpr NativeChar kPathSeparator = '/';
#endif

[[nodiscard]] bool IsPathSeparator(NativeChar c) noexcept;

[[nodiscard]] NativeView FileNameOf(NativeView path) noexcept;
[[nodiscard]] NativeString FolderOf(NativeView path);
[[nodiscard]] NativeView ExtensionOf(NativeView path) noexcept;
[[nodiscard]] NativeView StemOf(NativeView path) noexcept;

// `folder` and `name` with one separator between them, unless `folder`
// already ends with one (or, on Windows, is a bare drive "C:"). An empty
// folder (a bare relative name) gives `name` alone, so a relative path stays
// in the working directory instead of moving to the root.
[[nodiscard]] NativeString JoinPath(NativeView folder, NativeView name);

// `file` made absolute against `workingDirectory`, as a desktop drop delivers
// it. Symbolic links are not resolved and nothing is normalised: "a/../b"
// names what the user named. Both front ends take their arguments so. On
// Windows a path that names its root but not its drive ("\a.zef") takes the
// working directory's drive, and one that names its drive but not its root
// ("D:a.zef") the system's working directory of that drive.
[[nodiscard]] std::filesystem::path MakeAbsolute(const NativeString& file,
                                                 const std::filesystem::path& workingDirectory);

// `ascii` (plain ASCII text, such as "_recovered") as a piece of a native path.
[[nodiscard]] NativeString NativeFromAscii(std::string_view ascii);

// True when `extension` equals `wanted` (ASCII) after folding ASCII letters
// to lower case; lengths must match.
[[nodiscard]] bool ExtensionIs(NativeView extension, std::string_view wanted) noexcept;

// True when the extension of `path` is ".zef" or ".zem" by ExtensionIs.
[[nodiscard]] bool HasRawExtension(NativeView path) noexcept;

// Names that are not Unicode. A Linux file name may hold any bytes, a
// Windows one an unpaired surrogate. Every conversion of a name to text
// replaces what is not Unicode by the one rule here: each maximal ill-formed
// subsequence of UTF-8 (the longest start of a sequence that cannot be
// completed, or a byte that starts none; the Unicode Standard's "maximal
// subpart" practice) becomes one U+FFFD, and so does each unpaired
// surrogate. So "\xE5\x86" (a character cut short) is one U+FFFD, "\xC0\x80"
// (an overlong form) two, "\xED\xA0\x80" (a surrogate's encoding) three.

// `bytes` as one line of valid UTF-8 for the log, the lines for people and
// the window: what is not UTF-8 is replaced as said above, and so is every
// control character (a line feed in a name would split the log's lines).
// Printable UTF-8 passes unchanged.
[[nodiscard]] std::string Utf8Text(std::string_view bytes);

#ifdef _WIN32
// The same for a Windows name: UTF-16 as UTF-8.
[[nodiscard]] std::string Utf8Text(std::wstring_view utf16);
#endif

// A native string as valid UTF-8 for mendora-cli --json: what is not
// Unicode is replaced as Utf8Text replaces it; control characters are kept
// (JSON escapes them).
[[nodiscard]] std::string UnicodeText(NativeView native);

// True when `native` is Unicode: well-formed UTF-8 on Linux, UTF-16
// without an unpaired surrogate on Windows. UnicodeText then loses nothing.
[[nodiscard]] bool IsUnicode(NativeView native) noexcept;

// A native string as UTF-8 and back, losing nothing: on Linux the bytes as
// they are; on Windows UTF-16 as UTF-8, an unpaired surrogate written as the
// three bytes it would take if it were a character (so a name the system
// allows but Unicode does not still comes back whole). For names that travel
// through text-only code (the command line's parser) and for the bytes of a
// name mendora-cli --json gives beside its text; Utf8Text and UnicodeText,
// not this, make text.
[[nodiscard]] std::string NativeToUtf8(NativeView native);
[[nodiscard]] NativeString Utf8ToNative(std::string_view utf8);

// The path as UTF-8 text for people (Utf8Text of its native form).
[[nodiscard]] std::string PathText(const std::filesystem::path& path);

}  // namespace mendora
