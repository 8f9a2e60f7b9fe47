#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <string_view>

namespace mendora {
namespace {

constexpr std::array<std::string_view, 7> kOptions = {
    "--help", "--version", "--check", "--json", "--quiet", "--output", "--again"};
// The options that take a value, given as the next argument or after "=".
constexpr std::string_view kOutputOption = "--output";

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

// The arguments with "/?" (before "--", and not the DIR of --output) made
// "--help" where `slashQuestion` says so.
[[nodiscard]] std::vector<std::string> WithHelpAlias(const std::vector<std::string>& arguments,
                                                     bool slashQuestion) {
  std::vector<std::string> spelled = arguments;
  if (!slashQuestion) return spelled;
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    if (spelled[i] == "--") break;
    if (spelled[i] == kOutputOption) {
      ++i;
      continue;
    }
    if (spelled[i] == "/?") spelled[i] = "--help";
  }
  return spelled;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& given, bool slashQuestionIsHelp) {
  const std::vector<std::string> arguments = WithHelpAlias(given, slashQuestionIsHelp);
  CommandLine line;
  CLI::App app{"", "mendora-cli"};
  app.set_help_flag();  // no "-h": our --help prints our own text
  // "/check" is a path (the root of the current drive on Windows), never an
  // option: CLI11 would take it as --check on Windows.
  app.allow_windows_style_options(false);
  app.add_flag("--help", line.help);
  app.add_flag("--version", line.version);
  app.add_flag("--check", line.check);
  app.add_flag("--json", line.json);
  app.add_flag("--quiet", line.quiet);
  app.add_option(std::string(kOutputOption), line.output);
  app.add_flag("--again", line.again);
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

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--") break;
    if (arg == kOutputOption) {
      ++i;  // its DIR, whatever it looks like
      continue;
    }
    // CLI11 would take the next argument as the DIR of "--output=".
    if (arg.size() == kOutputOption.size() + 1 && arg.starts_with(kOutputOption) &&
        arg.back() == '=') {
      line.error = "--output needs a folder";
      return line;
    }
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
  if (app.count(std::string(kOutputOption)) > 0) {
    if (line.output.empty()) {
      line.error = "--output needs a folder";
      return line;
    }
    if (line.check) {
      line.error = "--output does not go with --check, which writes nothing";
      return line;
    }
  }
  if (line.again && line.check) {
    line.error = "--again does not go with --check, which writes nothing";
    return line;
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
