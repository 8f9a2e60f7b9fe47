/*
 * Checks how a list of arguments becomes a CommandLine and how the outcome of a batch becomes the
 * process's exit status. A usage mistake comes back as text in the error field, so the tables
 * compare that text along with the flags, the output folder and the paths. The lists hold no
 * program name: their first element is already an option or a PATH. The exit status is tested on
 * hand-built outcomes, so no batch has to run.
 */
#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace mendora {
namespace {

TEST(CommandLineTest, OptionsPathsAndTheEndOfOptions) {
  // Options may stand between paths, and a lone "-" is a PATH, not an option. The three paths keep
  // their order once --version is taken out from among them.
  CommandLine line = ParseCommandLine({"a.zef", "--version", "-", "b.zef"});
  EXPECT_TRUE(line.version);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.paths, (std::vector<std::string>{"a.zef", "-", "b.zef"}));
  EXPECT_TRUE(line.error.empty());

  line = ParseCommandLine({"--check", "DCIM", "--json", "--quiet"});
  EXPECT_TRUE(line.check && line.json && line.quiet);
  EXPECT_FALSE(line.again);
  // Parsed into a temporary, so the checks after it still look at the line with --check.
  EXPECT_TRUE(ParseCommandLine({"DCIM", "--again"}).again);
  EXPECT_EQ(line.paths, (std::vector<std::string>{"DCIM"}));
  EXPECT_TRUE(line.error.empty());

  // After "--", CLI11 hands on everything as a PATH: options, "-", "--".
  line = ParseCommandLine({"--", "--help", "-x", "-", "--", "--check"});
  // The parser drops only the first "--"; the second one is the fourth of the five paths left.
  EXPECT_FALSE(line.help || line.check);
  EXPECT_EQ(line.paths, (std::vector<std::string>{"--help", "-x", "-", "--", "--check"}));
  EXPECT_TRUE(line.error.empty());
}

// --output takes the next argument as its DIR, whatever it looks like, or
// the text after "=".
TEST(CommandLineTest, OutputFolder) {
  // In the fourth row "--" turns the second --output into a PATH, so it asks for no folder. In the
  // last, the second --again is the folder's name, so a.zef stays the only PATH.
  const struct {
    std::vector<std::string> arguments;
    std::string output;
    std::vector<std::string> paths;
  } rows[] = {
      {{"--output", "rescued", "DCIM"}, "rescued", {"DCIM"}},
      {{"DCIM", "--output=/media/stick/rescued"}, "/media/stick/rescued", {"DCIM"}},
      {{"--output", "-odd", "a.zef"}, "-odd", {"a.zef"}},
      {{"--json", "--output", "out", "--", "--output"}, "out", {"--output"}},
      {{"a.zef"}, "", {"a.zef"}},
      {{"--again", "--output", "--again", "a.zef"}, "--again", {"a.zef"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    const CommandLine line = ParseCommandLine(row.arguments);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.output, row.output);
    EXPECT_EQ(line.paths, row.paths);
  }
}

TEST(CommandLineTest, UsageErrors) {
  // These messages are matched word for word. The row with --output out has no PATH because out is
  // taken as the folder, and an unknown option is reported even when a valid PATH follows it.
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } rows[] = {
      {{}, "no PATH given"},
      {{"--"}, "no PATH given"},
      {{"--json", "--quiet"}, "no PATH given"},
      {{"a.zef", "--bogus"}, "unknown option '--bogus'"},
      {{"-h"}, "unknown option '-h'"},
      {{"--che", "a.zef"}, "unknown option '--che'"},  // no abbreviations
      {{"-5", "a.zef"}, "unknown option '-5'"},        // CLI11 alone would take it as a number
      {{"---x"}, "unknown option '---x'"},
      {{"--bogus", "--", "a.zef"}, "unknown option '--bogus'"},
      {{"--output=", "a.zef"}, "--output needs a folder"},
      {{"--output", "", "a.zef"}, "--output needs a folder"},
      {{"--check", "--output", "out", "a.zef"},
       "--output does not go with --check, which writes nothing"},
      {{"--output", "out"}, "no PATH given"},
      {{"--check", "--again", "a.zef"}, "--again does not go with --check, which writes nothing"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseCommandLine(row.arguments).error, row.error) << testing::PrintToString(row.arguments);
  }
  // Here only the presence of an error is checked, so the wording may change without touching the
  // test: a value given to a flag, a missing folder, and --output given twice.
  EXPECT_FALSE(ParseCommandLine({"--check=maybe", "a.zef"}).error.empty());
  EXPECT_FALSE(ParseCommandLine({"a.zef", "--output"}).error.empty()) << "no DIR";
  EXPECT_FALSE(ParseCommandLine({"--output", "x", "--output", "y", "a.zef"}).error.empty())
      << "two folders";
  // --help and --version stand without a PATH, unlike --json and --quiet in the table.
  EXPECT_TRUE(ParseCommandLine({"--help"}).error.empty());
  EXPECT_TRUE(ParseCommandLine({"--version"}).error.empty());
}

// An argument that begins with "/" is a PATH on every platform, also when
// it spells an option Windows-style; "/?" is the help where it is asked to
// be (Windows' default), and a PATH otherwise, after "--" and as the DIR of
// --output.
TEST(CommandLineTest, SlashIsAPath) {
  // The flag is handed to the parser as an argument, so both ways of reading "/?" are tested on
  // whichever platform the tests run.
  const struct {
    std::vector<std::string> arguments;
    bool slashQuestionIsHelp;
    bool help;
    bool check;
    std::vector<std::string> paths;
    std::string output;
  } rows[] = {
      {{"/check", "/json", "/help"}, true, false, false, {"/check", "/json", "/help"}, ""},
      {{"/check", "/json", "/help"}, false, false, false, {"/check", "/json", "/help"}, ""},
      {{"/", "/a.zef", "/quiet", "/output", "x"}, true, false, false,
       {"/", "/a.zef", "/quiet", "/output", "x"}, ""},
      {{"/version", "--check", "/DCIM"}, true, false, true, {"/version", "/DCIM"}, ""},
      {{"/?"}, true, true, false, {}, ""},
      {{"a.zef", "/?"}, true, true, false, {"a.zef"}, ""},
      {{"/?"}, false, false, false, {"/?"}, ""},
      {{"--", "/?"}, true, false, false, {"/?"}, ""},
      {{"--output", "/?", "a.zef"}, true, false, false, {"a.zef"}, "/?"},
      {{"--output", "/rescued", "/card"}, true, false, false, {"/card"}, "/rescued"},
  };
  for (const auto& row : rows) {
    // The suffix tells apart rows that differ only in the flag, such as the two with a lone "/?".
    SCOPED_TRACE(testing::PrintToString(row.arguments) + (row.slashQuestionIsHelp ? " /?" : ""));
    const CommandLine line = ParseCommandLine(row.arguments, row.slashQuestionIsHelp);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.help, row.help);
    EXPECT_EQ(line.check, row.check);
    EXPECT_FALSE(line.json || line.version || line.quiet);
    EXPECT_EQ(line.paths, row.paths);
    EXPECT_EQ(line.output, row.output);
  }
  // The platform's own default: Windows takes "/?" for the help.
  EXPECT_EQ(ParseCommandLine({"/?"}).help, kSlashQuestionIsHelp);
#ifdef _WIN32
  // Fixes the constant itself; the comparison before it would hold for either value as long as the
  // parser's default agreed.
  EXPECT_TRUE(kSlashQuestionIsHelp);
#else
  EXPECT_FALSE(kSlashQuestionIsHelp);
#endif
}

// The files' worst severity gives 0, 1 or 3; 3 wins over 4 and 1, 4 over 1.
// A check's severities give its statuses the same way.
TEST(CommandLineTest, ExitStatusTable) {
  const struct {
    Severity severity;
    int status;
  } severities[] = {{Severity::kGood, 0},
                    {Severity::kSkipped, 0},
                    {Severity::kNeedsRepair, 1},
                    {Severity::kProblem, 1},
                    {Severity::kDriveFailure, 3}};
  for (const auto& row : severities) {
    EXPECT_EQ(ExitStatusOf(row.severity), row.status) << static_cast<int>(row.severity);
  }

  // The flags are positional: ended by drive failure, run log failed, platform failure, stop
  // requested, then check only, which may be left out. Two swapped flags still compile, and the
  // row then tests another rule than its name says.
  const auto batch = [](Severity worst, bool ended110, bool runLog, bool failure,
                        bool stopRequest, bool check = false) {
    BatchOutcome outcome;
    outcome.worst = worst;
    outcome.endedByDriveFailure = ended110;
    outcome.runLogFailed = runLog;
    outcome.platformFailure = failure;
    outcome.stopRequested = stopRequest;
    outcome.checkOnly = check;
    return outcome;
  };
  const Severity good = Severity::kGood;
  const Severity problem = Severity::kProblem;
  const Severity drive = Severity::kDriveFailure;
  // Some rows show a flag overruling the severity. "110 flag alone" has kProblem, worth 1, and the
  // flag raises it to 3; "no run log" has kGood, worth 0, and still ends as 3; "check: stopped"
  // would be 1 by severity, but the stop request makes it 4.
  const struct {
    const char* name;
    BatchOutcome outcome;
    int status;
  } rows[] = {
      {"all done", batch(good, false, false, false, false), 0},
      {"one skipped", batch(Severity::kSkipped, false, false, false, false), 0},
      {"unrecoverable", batch(problem, false, false, false, false), 1},
      {"110", batch(drive, true, false, false, false), 3},
      {"110 over 4", batch(drive, true, false, false, true), 3},
      {"110 flag alone", batch(problem, true, false, false, false), 3},
      {"no run log", batch(good, false, true, false, false), 3},
      {"platform failure over 4", batch(problem, false, false, true, true), 3},
      {"stop request", batch(good, false, false, false, true), 4},
      {"4 over 1", batch(problem, false, false, false, true), 4},
      {"check: all sound, one not raw", batch(Severity::kSkipped, false, false, false, false, true),
       0},
      {"check: needs a repair", batch(Severity::kNeedsRepair, false, false, false, false, true), 1},
      {"check: damaged", batch(problem, false, false, false, false, true), 1},
      {"check: stopped", batch(Severity::kNeedsRepair, false, false, false, true, true), 4},
  };
  for (const auto& row : rows) EXPECT_EQ(ExitStatus(row.outcome), row.status) << row.name;
}

}  // namespace
}  // namespace mendora
