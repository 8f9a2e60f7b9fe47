// The command line of mendora: "--" ends the options, and a file named like
// one of Qt's options after it stays a file; --help and --version are
// recognised; unknown options are refused once Qt has taken its own.

#include <gtest/gtest.h>

#include "shell/Application.h"
#include "tests/shell/ShellTestSupport.h"

namespace mendora::test {
namespace {

struct LineCase {
  const char* name;
  QStringList arguments;
  bool help;
  bool version;
  bool error;
  std::vector<std::string> files;  // file names, as given
};

class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ParsesAsExpected) {
  const LineCase& c = GetParam();
  const SplitArguments split = SplitAtDoubleDash(QStringList{QStringLiteral("mendora")} + c.arguments);
  const CommandLine line = ParseCommandLine(split.head, split.tail, Language::kEnglish, true);
  EXPECT_EQ(line.help, c.help);
  EXPECT_EQ(line.version, c.version);
  EXPECT_EQ(!line.error.isEmpty(), c.error);
  ASSERT_EQ(line.files.size(), c.files.size());
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    EXPECT_TRUE(line.files[i].is_absolute());
    EXPECT_EQ(line.files[i].filename().string(), c.files[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        LineCase{"Nothing", {}, false, false, false, {}},
        LineCase{"Files", {"a.zef", "b.zem"}, false, false, false, {"a.zef", "b.zem"}},
        LineCase{"Help", {"--help"}, true, false, false, {}},
        LineCase{"Version", {"--version"}, false, true, false, {}},
        LineCase{"VersionAfterDashesIsAFile", {"--", "--version"}, false, false, false, {"--version"}},
        LineCase{"QtOptionAfterDashesIsAFile", {"--", "-style", "x.zef"}, false, false, false,
                 {"-style", "x.zef"}},
        LineCase{"Unknown", {"--bogus"}, false, false, true, {}}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(CommandLineTextTest, VersionAndHelpTexts) {
  const CommandLine line = ParseCommandLine({QStringLiteral("mendora")}, {}, Language::kEnglish, true);
  EXPECT_EQ(ToUtf8(line.versionText), "Mendora 1.0.00.07060");
  EXPECT_NE(ToUtf8(line.helpText).find("--version"), std::string::npos);
  const CommandLine japanese =
      ParseCommandLine({QStringLiteral("mendora")}, {}, Language::kJapanese, true);
  EXPECT_NE(ToUtf8(japanese.helpText).find("修復します"), std::string::npos);
}

}  // namespace
}  // namespace mendora::test
