#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <string_view>

namespace mendora {
namespace {

constexpr std::array<std::string_view, 5> kOptions = {"--help", "--version", "--check", "--json",
                                                      "--quiet"};

// An option of ours, alone or with "=VALUE" (CLI11 accepts flags so).
[[nodiscard]] bool IsKnownOption(std::string_view arg) {
  return std::any_of(kOptions.begin(), kOptions.end(), [arg](std::string_view option) {
    return arg == option || (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
                             arg[option.size()] == '=');
  });
}

[[nodiscard]] bool LooksLikeOption(std::string_view arg) {
  return arg.size() >= 2 && arg.front() == '-';
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  CLI::App app{"", "mendora-cli"};
  app.set_help_flag();  // no "-h": our --help prints our own text
  app.add_flag("--help", line.help);
  app.add_flag("--version", line.version);
  app.add_flag("--check", line.check);
  app.add_flag("--json", line.json);
  app.add_flag("--quiet", line.quiet);
  app.add_option("PATH", line.paths);
  // Unknown options are collected rather than thrown, so that the message
  // names the first of them in our words.
  app.allow_extras();

  std::vector<const char*> argv = {"mendora-cli"};
  for (const std::string& arg : arguments) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& failure) {
    line.error = failure.what();
    return line;
  }

  for (const std::string& arg : arguments) {
    if (arg == "--") break;
    if (LooksLikeOption(arg) && !IsKnownOption(arg)) {
      line.error = "unknown option '" + arg + "'";
      return line;
    }
  }
  // What CLI11 left over is only the "--" that ended the options.
  for (const std::string& rest : app.remaining()) {
    if (rest != "--") {
      line.error = "unexpected argument '" + rest + "'";
      return line;
    }
  }
  if (!line.help && !line.version && line.paths.empty()) line.error = "no PATH given";
  return line;
}

int ExitStatusOf(Severity severity) noexcept {
  switch (severity) {
    case Severity::kGood:
    case Severity::kSkipped:
      return kExitSuccess;
    case Severity::kNeedsRepair:
    case Severity::kProblem:
      return kExitUnrecoverable;
    case Severity::kDriveFailure:
      return kExitStopped;
  }
  return kExitStopped;
}

int ExitStatus(const BatchOutcome& outcome) noexcept {
  if (outcome.runLogFailed || outcome.endedByDriveFailure || outcome.platformFailure) {
    return kExitStopped;
  }
  const int files = ExitStatusOf(outcome.worst);
  if (files == kExitStopped) return kExitStopped;
  if (outcome.stopRequested) return kExitStopRequested;
  return files;
}

}  // namespace mendora
