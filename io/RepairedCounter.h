#pragma once
// The persisted count of repaired files, kept where another program of the
// maker keeps its statistics; Mendora only adds to the value and never
// creates the place that holds it.
//
// On Linux, an INI file:
//   $XDG_CONFIG_HOME/Tarnwick Corporation/QLV.conf   (default ~/.config)
//   [StatisticsInformation]
//   Mendora_FixedImageCount=<unsigned 32-bit decimal>
// It is never created, nor is the section.
//
// On Windows, the registry of the current user:
//   HKEY_CURRENT_USER\Software\Tarnwick Corporation\QLV\StatisticsInformation
//   value Mendora_FixedImageCount, REG_DWORD
// The key is never created; the value is, when absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mendora {

inline constexpr std::string_view kCounterSection = "StatisticsInformation";
inline constexpr std::string_view kCounterKey = "Mendora_FixedImageCount";

// Where the counter of the current user is: on Linux the file (an empty
// path when neither XDG_CONFIG_HOME nor a home folder is known), on Windows
// the key's path below HKEY_CURRENT_USER.
[[nodiscard]] std::filesystem::path DefaultCounterPlace();

// Adds `n` to the counter at `counterPlace` (a place of the kind
// DefaultCounterPlace gives). Failures leave the counter as it was and are
// not reported.
//
// In the file: no file or no section, nothing happens; the key absent, it is
// added holding n; a decimal value from 0 to 4294967295 becomes value + n,
// wrapping past 4294967295; any other value is left alone. Every other byte
// of the file is kept. The file is replaced atomically (temporary file in
// the same folder, fsync, rename) with its mode kept.
//
// In the registry: no key, nothing happens; the value absent, it is created
// holding n; a REG_DWORD becomes value + n, wrapping past 4294967295; a value
// of any other type is left alone.
//
// Concurrent additions (batches of several programs, or threads of one, that
// end together) take turns from the read to the write, so every one of them
// counts: on Linux under a lock on the file itself, on Windows under a
// mutex of the user's session.
void AddRepairedCount(std::uint32_t n, const std::filesystem::path& counterPlace);

// The INI text `text` with `n` added to the counter, or none when nothing is
// to be written.
[[nodiscard]] std::optional<std::string> AddToCounterText(std::string_view text, std::uint32_t n);

}  // namespace mendora
