// mendora.exe's command line: which words are its options and which are
// files, and what --help says in either language.

#include "win32/Arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendora::win32 {
namespace {

// Each row pairs a command line, without the program's name, with the flags and files expected
// from parsing it. The parameterized test runs ParseWindowArguments once per row and compares all
// three results, so a word taken for the wrong kind shows up as a flag or a file too many or too
// few. The help text is tested apart from the rows, once per language.
struct ArgumentsCase {
  const char* name;
  std::vector<std::wstring> arguments;
  bool help;
  bool version;
  std::vector<std::wstring> files;
};

class WindowArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(WindowArgumentsTest, OptionsAndFiles) {
  const ArgumentsCase& c = GetParam();
  const WindowArguments parsed = ParseWindowArguments(c.arguments);
  EXPECT_EQ(parsed.help, c.help);
  EXPECT_EQ(parsed.version, c.version);
  std::vector<std::wstring> files;
  // The parsed files are turned back into wide strings, so the comparison covers their exact
  // spelling and order.
  for (const auto& file : parsed.files) files.push_back(file.wstring());
  EXPECT_EQ(files, c.files);
}

// In the last row "--" is itself no file, and it turns the "--help" and "/?" after it into files,
// leaving help false.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {}, false, false, {}},
        ArgumentsCase{"OpenWith", {L"C:\\DCIM\\IMG_0001.ZEF", L"D:\\a b.zem"}, false, false,
                      {L"C:\\DCIM\\IMG_0001.ZEF", L"D:\\a b.zem"}},
        ArgumentsCase{"Help", {L"--help"}, true, false, {}},
        ArgumentsCase{"SlashQuestion", {L"/?"}, true, false, {}},
        ArgumentsCase{"Version", {L"--version"}, false, true, {}},
        ArgumentsCase{"ShortVersion", {L"-v"}, false, true, {}},
        // A path from the drive's root is a path, whatever it is called.
        ArgumentsCase{"SlashPath", {L"/check", L"/DCIM"}, false, false, {L"/check", L"/DCIM"}},
        ArgumentsCase{"UnknownDashIsAFile", {L"-x.zef"}, false, false, {L"-x.zef"}},
        ArgumentsCase{"AfterDoubleDash", {L"--", L"--help", L"/?"}, false, false,
                      {L"--help", L"/?"}}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& param) {
      // GoogleTest takes only letters, digits and underscores here, and no name twice, hence
      // "SlashQuestion" for "/?".
      return std::string(param.param.name);
    });

TEST(WindowHelpTest, NamesTheProgramAndItsOptionsInEitherLanguage) {
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    const std::string help = WindowHelpText(language);
    // With position 0, rfind can match only at the very start, so this checks a prefix.
    EXPECT_EQ(help.rfind("Usage: mendora.exe [--help] [--version] [FILE...]\n", 0), 0u) << help;
    EXPECT_NE(help.find(MessageText(language, MessageId::kDescription)), std::string::npos);
    EXPECT_NE(help.find(MessageText(language, MessageId::kWindowHelpOption)), std::string::npos);
    EXPECT_NE(help.find(MessageText(language, MessageId::kWindowVersionOption)), std::string::npos);
  }
}

}  // namespace
}  // namespace mendora::win32
