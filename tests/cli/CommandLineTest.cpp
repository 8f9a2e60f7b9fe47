#include <gtest/gtest.h>

#include "cli/CommandLine.h"

namespace mendora {
namespace {

TEST(CommandLineTest, OptionsFilesAndTheEndOfOptions) {
  CommandLine line = ParseCommandLine({"a.zef", "--version", "-", "b.zef"});
  EXPECT_TRUE(line.version);
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.files, (std::vector<std::string>{"a.zef", "-", "b.zef"}));
  EXPECT_TRUE(line.error.empty());

  line = ParseCommandLine({"--", "--help", "-x"});
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.files, (std::vector<std::string>{"--help", "-x"}));

  EXPECT_EQ(ParseCommandLine({}).error, "no FILE given");
  EXPECT_EQ(ParseCommandLine({"--"}).error, "no FILE given");
  EXPECT_EQ(ParseCommandLine({"a.zef", "--bogus"}).error, "unknown option '--bogus'");
  EXPECT_EQ(ParseCommandLine({"-h"}).error, "unknown option '-h'");
  EXPECT_TRUE(ParseCommandLine({"--help"}).error.empty());
}

TEST(CommandLineTest, PathsAreMadeAbsoluteWithoutNormalising) {
  EXPECT_EQ(MakeAbsolute("a.zef", "/work"), "/work/a.zef");
  EXPECT_EQ(MakeAbsolute("../x/a.zef", "/work"), "/work/../x/a.zef");
  EXPECT_EQ(MakeAbsolute("a.zef", "/"), "/a.zef");
  EXPECT_EQ(MakeAbsolute("/abs/a.zef", "/work"), "/abs/a.zef");
  EXPECT_EQ(MakeAbsolute("x\\y.zef", "/work"), "/work/x\\y.zef");
}

TEST(CommandLineTest, ExitStatus) {
  BatchOutcome outcome;
  EXPECT_EQ(ExitStatus(outcome), 0);
  outcome.tally.recovered = 3;
  outcome.tally.uncorrupted = 2;
  EXPECT_EQ(ExitStatus(outcome), 0);
  outcome.tally.unrecoverable = 1;
  EXPECT_EQ(ExitStatus(outcome), 1);
  outcome.stopped = true;
  EXPECT_EQ(ExitStatus(outcome), 3) << "3 wins over 1";
  outcome.stopped = false;
  outcome.platformFailure = true;
  EXPECT_EQ(ExitStatus(outcome), 3);
  outcome = {};
  outcome.runLogFailed = true;
  EXPECT_EQ(ExitStatus(outcome), 3);
}

}  // namespace
}  // namespace mendora
