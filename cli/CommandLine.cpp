#include "cli/CommandLine.h"

namespace mendora {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& arg : arguments) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (line.error.empty()) {
      line.error = "unknown option '" + arg + "'";
    }
  }
  if (line.error.empty() && !line.help && !line.version && line.files.empty()) {
    line.error = "no FILE given";
  }
  return line;
}

std::filesystem::path MakeAbsolute(const std::string& file,
                                   const std::filesystem::path& workingDirectory) {
  if (!file.empty() && file.front() == '/') return file;
  std::string joined = workingDirectory.native();
  if (joined.empty() || joined.back() != '/') joined += '/';
  return joined + file;
}

int ExitStatus(const BatchOutcome& outcome) noexcept {
  if (outcome.runLogFailed || outcome.stopped || outcome.platformFailure) return kExitStopped;
  if (outcome.tally.unrecoverable > 0) return kExitUnrecoverable;
  return kExitSuccess;
}

}  // namespace mendora
