#pragma once
// What mendora-cli makes of its arguments and of a batch's outcome.

#include <filesystem>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "io/PathRules.h"  // MakeAbsolute

namespace mendora {

// Exit statuses of mendora-cli (documented in its --help and the README).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUnrecoverable = 1;  // a file gave 105 or 106; --check: not all sound
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;  // message 110, no run log, or a platform failure
inline constexpr int kExitStopRequested = 4;  // a stop request (SIGINT, SIGTERM) ended the batch

struct CommandLine {
  bool help = false;
  bool version = false;
  bool check = false;
  bool json = false;
  bool quiet = false;
  std::vector<std::string> paths;
  std::string error;  // set on a usage error
};

// `mendora-cli [--help] [--version] [--check] [--json] [--quiet] [--] PATH...`,
// parsed with CLI11: options anywhere until "--", after which every argument
// is a PATH; "-" alone is a PATH too. Before "--", any other argument that
// begins with "-" is an unknown option (CLI11 alone would take "-5" as a
// number, and so as a PATH).
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// 3 when the batch was stopped by message 110, had no run log or met a
// platform failure; else 4 when a stop request ended it; else 1 when a file
// counted as unrecoverable (a check: when a file needs a repair, is damaged
// or cannot be opened); else 0.
[[nodiscard]] int ExitStatus(const BatchOutcome& outcome) noexcept;

}  // namespace mendora
