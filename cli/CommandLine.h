#pragma once
// What mendora-cli makes of its arguments and of a batch's outcome.

#include <filesystem>
#include <string>
#include <vector>

#include "batch/Batch.h"

namespace mendora {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUnrecoverable = 1;  // some file gave message 105 or 106
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;  // message 110, no run log, or a platform failure

struct CommandLine {
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  std::string error;  // set on a usage error
};

// `mendora-cli [--help] [--version] FILE...`: options anywhere until "--",
// after which every argument is a FILE; "-" alone is a FILE too.
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// `file` made absolute against `workingDirectory`, as a desktop drop delivers
// it. Symbolic links are not resolved and nothing is normalised: "a/../b"
// names what the user named.
[[nodiscard]] std::filesystem::path MakeAbsolute(const std::string& file,
                                                 const std::filesystem::path& workingDirectory);

// 3 when the batch was stopped, had no run log or met a platform failure;
// else 1 when a file counted as unrecoverable; else 0.
[[nodiscard]] int ExitStatus(const BatchOutcome& outcome) noexcept;

}  // namespace mendora
