#pragma once
// How paths are split and joined. '/' is the only separator; a
// backslash is an ordinary character of a file name on Linux.
//
//   file name  the last component ("" when the path ends with '/')
//   folder     the path without its last component and the separators
//              before it; the root keeps its '/'; "" for a bare name
//   extension  of the file name, from its last '.' to the end, dot
//              included; "" without a dot and for "." and ".."
//   stem       the file name without its extension

#include <filesystem>
#include <string>
#include <string_view>

namespace mendora {

inline constexpr char kPathSeparator = '/';

[[nodiscard]] std::string_view FileNameOf(std::string_view path) noexcept;
[[nodiscard]] std::string FolderOf(std::string_view path);
[[nodiscard]] std::string_view ExtensionOf(std::string_view path) noexcept;
[[nodiscard]] std::string_view StemOf(std::string_view path) noexcept;

// `folder` and `name` with one '/' between them, unless `folder` already ends
// with one. An empty folder (a bare relative name) gives `name` alone, so a
// relative path stays in the working directory instead of moving to the root.
[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view name);

// `file` made absolute against `workingDirectory`, as a desktop drop delivers
// it. Symbolic links are not resolved and nothing is normalised: "a/../b"
// names what the user named. Both front ends take their arguments so.
[[nodiscard]] std::filesystem::path MakeAbsolute(const std::string& file,
                                                 const std::filesystem::path& workingDirectory);

// True when `extension` equals `wanted` after folding ASCII letters to lower
// case; lengths must match.
[[nodiscard]] bool ExtensionIs(std::string_view extension, std::string_view wanted) noexcept;

// True when the extension of `path` is ".zef" or ".zem" by ExtensionIs.
[[nodiscard]] bool HasRawExtension(std::string_view path) noexcept;

// `bytes` as one line of valid UTF-8 for the log and the window: a Linux file
// name may hold any bytes, and every byte that is not part of a well-formed
// sequence, or is a control character (a line feed in a name would split the
// log's lines), becomes U+FFFD. Printable UTF-8 passes unchanged.
[[nodiscard]] std::string Utf8Text(std::string_view bytes);

}  // namespace mendora
