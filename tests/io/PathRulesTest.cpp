/*
 * Checks how paths are split, joined, made absolute and turned into text, by comparing strings
 * alone; no test here opens or creates a file. The path tests write their input in UTF-8 and turn
 * it into the system's own string type first, so one table can serve wide strings on Windows and
 * byte strings elsewhere, and a broken conversion would show up there too. The later tests feed
 * ill-formed input to the conversions themselves and separate text meant for display, which may
 * lose detail, from forms that must keep a name whole.
 */
#include <gtest/gtest.h>

#include "io/PathRules.h"

namespace mendora {
namespace {

// Test text (UTF-8) as a native string.
NativeString N(std::string_view utf8) { return Utf8ToNative(utf8); }

// One path and the pieces it must split into. In every row stem and extension put together give
// back the file name, so a new row should keep that.
struct PathCase {
  const char* path;
  const char* fileName;
  // Without the separators before the file name, unless they are the root: "/x//a.zef" gives "/x",
  // but "//a.zef" gives "/". Empty for a bare name.
  const char* folder;
  // Starts at the last dot of the file name and includes it: "img.zef.bak" gives ".bak" and
  // "name." gives ".". The names "." and ".." have none. Unlike std::filesystem, a name such as
  // ".zef" is all extension with an empty stem.
  const char* extension;
  const char* stem;
};

// Only the TEST_P cases use this fixture, and they are listed with their prefix, as in
// Paths/PathRulesTest. The plain TESTs below share the suite name but run once, without a
// parameter.
class PathRulesTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRulesTest, SplitsThePath) {
  const PathCase& c = GetParam();
  const NativeString path = N(c.path);
  EXPECT_EQ(NativeString(FileNameOf(path)), N(c.fileName));
  EXPECT_EQ(FolderOf(path), N(c.folder));
  EXPECT_EQ(NativeString(ExtensionOf(path)), N(c.extension));
  EXPECT_EQ(NativeString(StemOf(path)), N(c.stem));
}

// These rows run on Windows as well, where "/" also separates. "/d.x/img" shows that a dot in a
// folder's name must not be taken for the start of an extension.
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
                      PathCase{"/写真/画像.zef", "画像.zef", "/写真", ".zef", "画像"}));

#ifdef _WIN32
// "C:\" keeps its backslash because "C:" alone means the drive's current folder, as in "C:a.zef".
// Mixed separators inside the folder stay as they were written.
INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, PathRulesTest,
    ::testing::Values(PathCase{"C:\\shots\\IMG_01.ZEF", "IMG_01.ZEF", "C:\\shots", ".ZEF", "IMG_01"},
                      PathCase{"C:\\a.zef", "a.zef", "C:\\", ".zef", "a"},
                      PathCase{"C:/a.zef", "a.zef", "C:/", ".zef", "a"},
                      PathCase{"C:\\d/x\\a.zef", "a.zef", "C:\\d/x", ".zef", "a"},
                      PathCase{"C:\\d\\\\a.zef", "a.zef", "C:\\d", ".zef", "a"},
                      PathCase{"C:a.zef", "a.zef", "C:", ".zef", "a"},
                      PathCase{"\\\\server\\share\\a.zef", "a.zef", "\\\\server\\share", ".zef", "a"},
                      PathCase{"\\\\?\\C:\\d\\a.zef", "a.zef", "\\\\?\\C:\\d", ".zef", "a"},
                      PathCase{"C:\\d.x\\img", "img", "C:\\d.x", "", "img"}));
#else
// A backslash is an ordinary character of a Linux file name.
INSTANTIATE_TEST_SUITE_P(
    LinuxPaths, PathRulesTest,
    ::testing::Values(PathCase{"/d/x\\y.zef", "x\\y.zef", "/d", ".zef", "x\\y"},
                      PathCase{"/d/x.zef\\y", "x.zef\\y", "/d", ".zef\\y", "x"},
                      PathCase{"/d/C:a.zef", "C:a.zef", "/d", ".zef", "C:a"}));
#endif

TEST(PathRulesTest, JoinsWithOneSeparator) {
#ifdef _WIN32
  EXPECT_EQ(JoinPath(N("C:\\d"), N("a.log")), N("C:\\d\\a.log"));
  EXPECT_EQ(JoinPath(N("C:\\"), N("a.log")), N("C:\\a.log"));
  EXPECT_EQ(JoinPath(N("C:/d/"), N("a.log")), N("C:/d/a.log"));
  // A backslash added here would change the meaning from the drive's current folder to its root.
  EXPECT_EQ(JoinPath(N("C:"), N("a.log")), N("C:a.log")) << "a drive's working folder";
#else
  EXPECT_EQ(JoinPath(N("/d"), N("a.log")), N("/d/a.log"));
  EXPECT_EQ(JoinPath(N("/"), N("a.log")), N("/a.log"));
  EXPECT_EQ(JoinPath(N("/d/"), N("a.log")), N("/d/a.log"));
  // On Linux the trailing backslash belongs to the folder's name, so a "/" is still needed.
  EXPECT_EQ(JoinPath(N("/d\\"), N("a.log")), N("/d\\/a.log"));
#endif
  EXPECT_EQ(JoinPath(N(""), N("a.log")), N("a.log")) << "a bare name stays in the working directory";
}

// ".." stays in the result: if the folder before it is a symbolic link, removing both as text
// could lead to a different file.
TEST(PathRulesTest, MakesAbsoluteWithoutNormalising) {
#ifdef _WIN32
  const std::filesystem::path work = N("C:\\work");
  // Comparing native() checks the exact spelling; path equality goes by elements and would not
  // tell "/" from "\" on Windows.
  EXPECT_EQ(MakeAbsolute(N("a.zef"), work).native(), N("C:\\work\\a.zef"));
  EXPECT_EQ(MakeAbsolute(N("..\\x\\a.zef"), work).native(), N("C:\\work\\..\\x\\a.zef"));
  EXPECT_EQ(MakeAbsolute(N("D:\\abs\\a.zef"), work).native(), N("D:\\abs\\a.zef"));
  EXPECT_EQ(MakeAbsolute(N("D:/abs/a.zef"), work).native(), N("D:/abs/a.zef"));
  // A path with a root but no drive takes only the drive from the working folder.
  EXPECT_EQ(MakeAbsolute(N("\\root\\a.zef"), work).native(), N("C:\\root\\a.zef"));
  EXPECT_EQ(MakeAbsolute(N("\\\\server\\share\\a.zef"), work).native(), N("\\\\server\\share\\a.zef"));
  // The drive letter matches whatever its case, and the result has the working folder's spelling
  // of it.
  EXPECT_EQ(MakeAbsolute(N("c:a.zef"), work).native(), N("C:\\work\\a.zef"));
  EXPECT_EQ(MakeAbsolute(N("a.zef"), N("C:\\")).native(), N("C:\\a.zef"));
#else
  EXPECT_EQ(MakeAbsolute(N("a.zef"), "/work"), "/work/a.zef");
  EXPECT_EQ(MakeAbsolute(N("../x/a.zef"), "/work"), "/work/../x/a.zef");
  EXPECT_EQ(MakeAbsolute(N("a.zef"), "/"), "/a.zef");
  EXPECT_EQ(MakeAbsolute(N("/abs/a.zef"), "/work"), "/abs/a.zef");
  EXPECT_EQ(MakeAbsolute(N("x\\y.zef"), "/work"), "/work/x\\y.zef");
#endif
}

TEST(PathRulesTest, ExtensionTestFoldsAsciiCaseOnly) {
  EXPECT_TRUE(ExtensionIs(N(".zef"), ".zef"));
  EXPECT_TRUE(ExtensionIs(N(".ZEF"), ".zef"));
  EXPECT_TRUE(ExtensionIs(N(".ZeM"), ".zem"));
  EXPECT_FALSE(ExtensionIs(N(".zeff"), ".zef"));
  EXPECT_FALSE(ExtensionIs(N(".ze"), ".zef"));
  EXPECT_FALSE(ExtensionIs(N(""), ".zef"));
  EXPECT_FALSE(ExtensionIs(N(".zem"), ".zef"));
  // Fullwidth "ｚ" is not folded.
  EXPECT_FALSE(ExtensionIs(N(".\xEF\xBD\x9A" "ef"), ".zef"));
}

// One U+FFFD for each maximal ill-formed subsequence: the longest start of
// a sequence that cannot be completed, or a byte that starts none.
TEST(PathRulesTest, WhatIsNotUtf8BecomesOneReplacementForEachMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // After E0 a second byte must be A0 to BF, so in E0 80 AF no byte can join another and three
  // replacements result. E5 86 is a proper start of a 3-byte sequence, so it gives just one. Some
  // literals are split, as in "\xFF" "b", because a hex escape would otherwise swallow the letter
  // as another digit.
  const Case cases[] = {
      {"Japanese", "/d/写真 ü.zef", "/d/写真 ü.zef"},
      {"4-byte sequence", "\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
      {"U+FFFD itself", "a\xEF\xBF\xBD.zef", "a" + r + ".zef"},
      {"a byte that starts nothing", "a\xFF" "b", "a" + r + "b"},
      {"lone continuation byte", "a\x80" "b", "a" + r + "b"},
      {"two continuation bytes", "\x80\xBF", r + r},
      {"3-byte sequence cut short", "\xE5\x86", r},
      {"cut short before ASCII", "\xE5\x86" "a", r + "a"},
      {"cut short before a whole one", "\xE5\x86\xE5\x86\x99", r + "\xE5\x86\x99"},
      {"4-byte sequence cut short", "\xF0\x9F\x93.zef", r + ".zef"},
      {"overlong 2-byte NUL", "\xC0\x80", r + r},
      {"overlong 3-byte slash", "\xE0\x80\xAF", r + r + r},
      {"overlong 4-byte", "\xF0\x80\x80\x80", r + r + r + r},
      {"surrogate D800", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"F5 and above", "\xF5\x80", r + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8Text(c.bytes), c.text);
#ifndef _WIN32
    EXPECT_EQ(UnicodeText(c.bytes), c.text);
    // True exactly when nothing had to be replaced. A name that really contains U+FFFD is valid
    // and comes back unchanged, so looking for U+FFFD in the output would be the wrong test.
    EXPECT_EQ(IsUnicode(c.bytes), c.bytes == c.text);
#endif
  }
}

TEST(PathRulesTest, ControlCharactersAreReplacedInTextForPeopleOnly) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(Utf8Text("a\nb\rc\x7F"), "a" + r + "b" + r + "c" + r)
      << "control characters would break the log's lines";
  // A line break is valid Unicode, so this form keeps it and the name stays exact.
  EXPECT_EQ(UnicodeText(N("a\nb")), "a\nb");
  EXPECT_TRUE(IsUnicode(N("a\nb")));
}

#ifdef _WIN32
TEST(PathRulesTest, WindowsNamesBecomeUtf8AndComeBackWhole) {
  const std::string replacement = "\xEF\xBF\xBD";
  // The pair D83D DCF7 is 0x10000 + 0x3D * 0x400 + 0xF7 = 0x1F4F7, which is F0 9F 93 B7 in UTF-8.
  const std::wstring camera = L"C:\\\x5199\x771F\\\xD83D\xDCF7.zef";  // 写真, U+1F4F7
  EXPECT_EQ(Utf8Text(std::wstring_view(camera)), "C:\\写真\\\xF0\x9F\x93\xB7.zef");
  EXPECT_EQ(Utf8ToNative(NativeToUtf8(camera)), camera);
  // An unpaired surrogate: a name Windows allows. Text for people shows
  // U+FFFD; the round trip keeps the name.
  const std::wstring lone = L"a\xD800" L"b.zef";
  EXPECT_EQ(Utf8Text(std::wstring_view(lone)), "a" + replacement + "b.zef");
  // This would fail if NativeToUtf8 put U+FFFD in place of the surrogate, since the way back could
  // not know which one had stood there.
  EXPECT_EQ(Utf8ToNative(NativeToUtf8(lone)), lone);
  EXPECT_EQ(Utf8Text(std::wstring_view(L"a\nb")), "a" + replacement + "b");
}

// The counterpart of an ill-formed UTF-8 sequence in a Windows name is an
// unpaired surrogate: one U+FFFD each, in text for people and JSON alike.
TEST(PathRulesTest, EachUnpairedSurrogateBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::wstring native;
    std::string text;
  };
  // A pair counts only as high then low. Reversed, neither half completes the other, so two
  // replacements result.
  const Case cases[] = {
      {"Japanese", L"\x5199\x771F.zef", "写真.zef"},
      {"a pair", L"\xD83D\xDCF7", "\xF0\x9F\x93\xB7"},
      {"high alone", L"a\xD800" L"b", "a" + r + "b"},
      {"low alone", L"a\xDC00", "a" + r},
      {"two highs", L"\xD800\xD800", r + r},
      {"the pair reversed", L"\xDCF7\xD83D", r + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8Text(std::wstring_view(c.native)), c.text);
    EXPECT_EQ(UnicodeText(c.native), c.text);
    // Works only while no row holds a genuine U+FFFD, which would be valid yet found by this
    // search.
    EXPECT_EQ(IsUnicode(c.native), c.text.find(r) == std::string::npos);
    // "two highs" and "the pair reversed" show the same text, yet each must come back as its own
    // name.
    EXPECT_EQ(Utf8ToNative(NativeToUtf8(c.native)), c.native);
  }
}
#endif

}  // namespace
}  // namespace mendora
