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
inline constexpr int kExitUnrecoverable = 1;  // a file gave 105, 106 or 150, or a folder 115;
                                              // --check: not all sound
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;  // message 110, no run log, or a platform failure
                                        // (no memory or no file handle left)
inline constexpr int kExitStopRequested = 4;  // a stop request (SIGINT, SIGTERM, SIGHUP; on
                                              // Windows Ctrl+C, Ctrl+Break) ended the batch

// Whether "/?" asks for the help, as Windows' own programs take it.
#ifdef _WIN32
inline constexpr bool kSlashQuestionIsHelp = true;
#else
inline constexpr bool kSlashQuestionIsHelp = false;
#endif

struct CommandLine {
  bool help = false;
  bool version = false;
  bool check = false;
  bool json = false;
  bool quiet = false;
  // --output DIR: the folder of the repaired copies and the run log, as
  // given (made absolute by the caller); empty when not given.
  std::string output;
  // --again: repair files already recovered too.
  bool again = false;
  std::vector<std::string> paths;
  std::string error;  // set on a usage error
};

// `mendora-cli [--help] [--version] [--check] [--json] [--quiet]
// [--output DIR] [--again] [--] PATH...`, parsed with CLI11: options anywhere until
// "--", after which every argument is a PATH; "-" alone is a PATH too.
// Before "--", any other argument that begins with "-" is an unknown option
// (CLI11 alone would take "-5" as a number, and so as a PATH), unless it is
// the DIR of --output. --output needs a DIR that is not empty, once;
// neither --output nor --again goes with --check, which writes nothing.
// An argument that begins with "/" is a PATH on every platform ("/check"
// too). With `slashQuestionIsHelp` (on Windows, where no file name holds a
// "?"), "/?" before "--" stands for --help.
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                           bool slashQuestionIsHelp = kSlashQuestionIsHelp);

// What the most severe outcome among a batch's files makes of its exit
// status: 0 when every file is good or was skipped, 1 when one could not be
// recovered, opened or (a check) needs a repair or is damaged, or a folder
// could not be read, 3 when a repaired copy could not be written (message
// 110 ended the batch).
[[nodiscard]] int ExitStatusOf(Severity severity) noexcept;

// 3 when the run log could not be created, message 110 or a platform
// failure ended the batch, or a file's severity gives 3; else 4 when a stop request ended it;
// else the files' status (ExitStatusOf the worst severity).
[[nodiscard]] int ExitStatus(const BatchOutcome& outcome) noexcept;

}  // namespace mendora
