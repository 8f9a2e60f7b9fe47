#include <gtest/gtest.h>

#include <algorithm>

#include "io/Folder.h"
#include "io/HiddenTemporary.h"
#include "io/HiddenTemporaryName.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

std::string NameOf(const HiddenTemporary& temporary) {
  return std::filesystem::path(temporary.name.data()).string();
}

TEST(HiddenTemporaryTest, NamesFollowThePatternExactly) {
  struct Case {
    const char* name;
    bool ours;
  };
  for (const Case& c : {Case{".mendora-0badf00d.tmp", true}, Case{".mendora-00000000.tmp", true},
                        Case{".mendora-1234.tmp", false}, Case{".mendora-abcdefgh.tmp", false},
                        Case{".mendora-0BADF00D.tmp", false}, Case{"mendora-0badf00d.tmp", false},
                        Case{".mendora-0badf00d.tmp.x", false}, Case{".mendora-0badf00d.tm", false},
                        Case{".mendora-0badf00d0.tmp", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsHiddenTemporaryName(std::filesystem::path(c.name).c_str()), c.ours);
  }
}

// Without the system's generator, calls in the same process at the same clock
// reading still give different names.
TEST(HiddenTemporaryTest, FallbackBitsDifferFromCallToCall) {
  const unsigned int first = FallbackNameBits(1234, 5678);
  const unsigned int second = FallbackNameBits(1234, 5678);
  EXPECT_NE(first, second);
}

// What a run finds in a folder: a temporary that a killed run left (closed,
// nobody holds it) goes; one a live run holds stays, and so does every name
// that is not exactly ours, and a folder under our pattern.
TEST(HiddenTemporaryTest, AStaleTemporaryGoesAndAHeldOneStays) {
  TempDir dir;
  const Folder folder(dir.Path());
  ASSERT_TRUE(folder.Valid());
  HiddenTemporary held;
  ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, held));
  HiddenTemporary stale;
  ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, stale));
  const std::string staleName = NameOf(stale);
  CloseHiddenTemporary(stale);  // what a kill leaves
  const std::vector<std::string> others{".mendora-1234.tmp", ".mendora-abcdefgh.tmp",
                                        ".mendora-0BADF00D.tmp", "mendora-0badf00d.tmp",
                                        ".mendora-0badf00d.tmp.x"};
  for (const std::string& name : others) test::WriteFileBytes(dir / name, std::vector<std::uint8_t>{1});
  std::filesystem::create_directory(dir / ".mendora-00000000.tmp");

  std::vector<std::string> expected = others;
  expected.push_back(".mendora-00000000.tmp");
  expected.push_back(NameOf(held));
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> before = dir.List();
  ASSERT_NE(std::find(before.begin(), before.end(), staleName), before.end());

  RemoveStaleTemporaries(folder);
  EXPECT_EQ(dir.List(), expected);

  // Its holder removes the held one itself.
  RemoveHiddenTemporary(folder, held);
  expected.erase(std::find(expected.begin(), expected.end(), NameOf(held)));
  EXPECT_EQ(dir.List(), expected);
}

// Two temporaries of the same folder never share a name, and each is
// created new (never an existing file opened).
TEST(HiddenTemporaryTest, EachTemporaryIsANewFile) {
  TempDir dir;
  const Folder folder(dir.Path());
  std::vector<HiddenTemporary> temporaries(8);
  for (HiddenTemporary& t : temporaries) ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, t));
  EXPECT_EQ(dir.List().size(), temporaries.size());
  for (HiddenTemporary& t : temporaries) RemoveHiddenTemporary(folder, t);
  EXPECT_TRUE(dir.List().empty());
}

}  // namespace
}  // namespace mendora
