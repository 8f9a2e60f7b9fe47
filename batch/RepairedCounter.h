#pragma once
// The persisted count of repaired files. It lives in an INI file of another
// program of the maker:
//   $XDG_CONFIG_HOME/Tarnwick Corporation/QLV.conf   (default ~/.config)
//   [StatisticsInformation]
//   Mendora_FixedImageCount=<unsigned 32-bit decimal>
// Mendora only adds to the value; it never creates the file or the section.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mendora {

inline constexpr std::string_view kCounterSection = "StatisticsInformation";
inline constexpr std::string_view kCounterKey = "Mendora_FixedImageCount";

// The counter file of the current user, or an empty path when neither
// XDG_CONFIG_HOME nor a home folder is known.
[[nodiscard]] std::filesystem::path DefaultCounterFile();

// Adds `n` to the counter in `counterFile`: no file or no section, nothing
// happens; the key absent, it is added holding n; a decimal value from 0 to
// 4294967295 becomes value + n, wrapping past 4294967295; any other value is
// left alone. Every other byte of the file is kept. The file is replaced
// atomically (temporary file in the same folder, fsync, rename) with its
// mode kept. Failures leave the file as it was and are not reported.
void AddRepairedCount(std::uint32_t n, const std::filesystem::path& counterFile);

// The INI text `text` with `n` added to the counter, or none when nothing is
// to be written.
[[nodiscard]] std::optional<std::string> AddToCounterText(std::string_view text, std::uint32_t n);

}  // namespace mendora
