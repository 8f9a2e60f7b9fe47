#include <gtest/gtest.h>

#include "io/PathRules.h"

namespace mendora {
namespace {

struct PathCase {
  const char* path;
  const char* fileName;
  const char* folder;
  const char* extension;
  const char* stem;
};

class PathRulesTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRulesTest, SplitsThePath) {
  const PathCase& c = GetParam();
  EXPECT_EQ(FileNameOf(c.path), c.fileName);
  EXPECT_EQ(FolderOf(c.path), c.folder);
  EXPECT_EQ(ExtensionOf(c.path), c.extension);
  EXPECT_EQ(StemOf(c.path), c.stem);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathRulesTest,
    ::testing::Values(PathCase{"/shots/IMG_01.ZEF", "IMG_01.ZEF", "/shots", ".ZEF", "IMG_01"},
                      PathCase{"/shots/a.b.zef", "a.b.zef", "/shots", ".zef", "a.b"},
                      PathCase{"/a.zef", "a.zef", "/", ".zef", "a"},
                      PathCase{"//a.zef", "a.zef", "/", ".zef", "a"},
                      PathCase{"/x//a.zef", "a.zef", "/x", ".zef", "a"},
                      PathCase{"a.zef", "a.zef", "", ".zef", "a"},
                      PathCase{"/d/.zef", ".zef", "/d", ".zef", ""},
                      PathCase{"/d/.", ".", "/d", "", "."},
                      PathCase{"/d/..", "..", "/d", "", ".."},
                      PathCase{"/d.x/img", "img", "/d.x", "", "img"},
                      PathCase{"/d/img.zef.bak", "img.zef.bak", "/d", ".bak", "img.zef"},
                      PathCase{"/d/name.", "name.", "/d", ".", "name"},
                      // A backslash is an ordinary character of a Linux file name.
                      PathCase{"/d/x\\y.zef", "x\\y.zef", "/d", ".zef", "x\\y"},
                      PathCase{"/d/x.zef\\y", "x.zef\\y", "/d", ".zef\\y", "x"}));

TEST(PathRulesTest, JoinsWithOneSeparator) {
  EXPECT_EQ(JoinPath("/d", "a.log"), "/d/a.log");
  EXPECT_EQ(JoinPath("/", "a.log"), "/a.log");
  EXPECT_EQ(JoinPath("/d/", "a.log"), "/d/a.log");
  EXPECT_EQ(JoinPath("", "a.log"), "a.log") << "a bare name stays in the working directory";
  EXPECT_EQ(JoinPath("/d\\", "a.log"), "/d\\/a.log");
}

TEST(PathRulesTest, ExtensionTestFoldsAsciiCaseOnly) {
  EXPECT_TRUE(ExtensionIs(".zef", ".zef"));
  EXPECT_TRUE(ExtensionIs(".ZEF", ".zef"));
  EXPECT_TRUE(ExtensionIs(".ZeM", ".zem"));
  EXPECT_FALSE(ExtensionIs(".zeff", ".zef"));
  EXPECT_FALSE(ExtensionIs(".ze", ".zef"));
  EXPECT_FALSE(ExtensionIs("", ".zef"));
  EXPECT_FALSE(ExtensionIs(".zem", ".zef"));
  // Fullwidth "ｚ" is not folded.
  EXPECT_FALSE(ExtensionIs(".\xEF\xBD\x9A" "ef", ".zef"));
}

TEST(PathRulesTest, Utf8TextKeepsValidTextAndReplacesTheRest) {
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(Utf8Text("/d/写真 ü.zef"), "/d/写真 ü.zef");
  EXPECT_EQ(Utf8Text("\xF0\x9F\x93\xB7"), "\xF0\x9F\x93\xB7");  // 4-byte sequence
  EXPECT_EQ(Utf8Text("a\xFF" "b"), "a" + replacement + "b");
  EXPECT_EQ(Utf8Text("\xC0\x80"), replacement + replacement) << "overlong NUL";
  EXPECT_EQ(Utf8Text("\xED\xA0\x80"), replacement + replacement + replacement) << "surrogate";
  EXPECT_EQ(Utf8Text("\xE5\x86"), replacement + replacement) << "cut sequence";
  EXPECT_EQ(Utf8Text("\xF4\x90\x80\x80").substr(0, 3), replacement) << "past U+10FFFF";
  EXPECT_EQ(Utf8Text("a\nb\rc\x7F"), "a" + replacement + "b" + replacement + "c" + replacement)
      << "control characters would break the log's lines";
}

}  // namespace
}  // namespace mendora
