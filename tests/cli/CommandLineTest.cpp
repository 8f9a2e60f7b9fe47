#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace mendora {
namespace {

TEST(CommandLineTest, OptionsPathsAndTheEndOfOptions) {
  CommandLine line = ParseCommandLine({"a.zef", "--version", "-", "b.zef"});
  EXPECT_TRUE(line.version);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.paths, (std::vector<std::string>{"a.zef", "-", "b.zef"}));
  EXPECT_TRUE(line.error.empty());

  line = ParseCommandLine({"--check", "DCIM", "--json", "--quiet"});
  EXPECT_TRUE(line.check && line.json && line.quiet);
  EXPECT_EQ(line.paths, (std::vector<std::string>{"DCIM"}));
  EXPECT_TRUE(line.error.empty());

  // After "--", CLI11 hands on everything as a PATH: options, "-", "--".
  line = ParseCommandLine({"--", "--help", "-x", "-", "--", "--check"});
  EXPECT_FALSE(line.help || line.check);
  EXPECT_EQ(line.paths, (std::vector<std::string>{"--help", "-x", "-", "--", "--check"}));
  EXPECT_TRUE(line.error.empty());
}

TEST(CommandLineTest, UsageErrors) {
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
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseCommandLine(row.arguments).error, row.error) << testing::PrintToString(row.arguments);
  }
  EXPECT_FALSE(ParseCommandLine({"--check=maybe", "a.zef"}).error.empty());
  EXPECT_TRUE(ParseCommandLine({"--help"}).error.empty());
  EXPECT_TRUE(ParseCommandLine({"--version"}).error.empty());
}

// 3 wins over 4 and 1, 4 over 1; a check is 1 when any file is not sound.
TEST(CommandLineTest, ExitStatusTable) {
  const auto batch = [](std::uint32_t unrecoverable, bool stopped110, bool runLog, bool failure,
                        bool stopRequest) {
    BatchOutcome outcome;
    outcome.tally = {3, unrecoverable, 2};
    outcome.stopped = stopped110;
    outcome.runLogFailed = runLog;
    outcome.platformFailure = failure;
    outcome.stopRequested = stopRequest;
    return outcome;
  };
  const auto check = [](CheckTally tally, bool stopRequest) {
    BatchOutcome outcome;
    outcome.checkOnly = true;
    outcome.check = tally;
    outcome.stopRequested = stopRequest;
    return outcome;
  };
  const struct {
    const char* name;
    BatchOutcome outcome;
    int status;
  } rows[] = {
      {"all done", batch(0, false, false, false, false), 0},
      {"unrecoverable", batch(1, false, false, false, false), 1},
      {"110 over 1", batch(1, true, false, false, false), 3},
      {"110 over 4", batch(0, true, false, false, true), 3},
      {"no run log", batch(0, false, true, false, false), 3},
      {"platform failure over 4", batch(1, false, false, true, true), 3},
      {"stop request", batch(0, false, false, false, true), 4},
      {"4 over 1", batch(2, false, false, false, true), 4},
      {"check: all sound, one not raw", check({5, 0, 0, 0, 1}, false), 0},
      {"check: needs a repair", check({5, 1, 0, 0, 0}, false), 1},
      {"check: damaged", check({5, 0, 1, 0, 0}, false), 1},
      {"check: cannot open", check({0, 0, 0, 1, 0}, false), 1},
      {"check: stopped", check({0, 1, 0, 0, 0}, true), 4},
  };
  for (const auto& row : rows) EXPECT_EQ(ExitStatus(row.outcome), row.status) << row.name;
}

}  // namespace
}  // namespace mendora
