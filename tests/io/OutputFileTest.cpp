#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "io/WriteHooks.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::ReadFileBytes;
using test::TempDir;

TEST(OutputFileTest, ExclusiveCreationNeverTouchesWhatExists) {
  TempDir dir;
  test::WriteFileBytes(dir / "taken.zef", std::vector<std::uint8_t>{1, 2, 3});
  std::filesystem::create_directory(dir / "folder.zef");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.zef");

  for (const char* name : {"taken.zef", "folder.zef", "dangling.zef"}) {
    EXPECT_EQ(OutputFile::Create(dir / name, OutputFile::Mode::kCreateExclusive), nullptr) << name;
  }
  EXPECT_EQ(ReadFileBytes(dir / "taken.zef"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(OutputFileTest, PatchesAfterSeekLandInPlace) {
  TempDir dir;
  auto out = OutputFile::Create(dir / "o", OutputFile::Mode::kCreateExclusive);
  ASSERT_NE(out, nullptr);
  const std::uint8_t abc[] = {'a', 'b', 'c', 'd'};
  ASSERT_TRUE(out->Write(abc, 4));
  ASSERT_TRUE(out->WriteZeros(300000));
  ASSERT_TRUE(out->Seek(1));
  ASSERT_TRUE(out->Write("X", 1));
  ASSERT_TRUE(out->Close());
  const auto bytes = ReadFileBytes(dir / "o");
  ASSERT_EQ(bytes.size(), 300004u);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[1], 'X');
  EXPECT_EQ(bytes[2], 'c');
  EXPECT_EQ(bytes[300003], 0);
}

TEST(OutputFileTest, AFailedWriteStaysFailedAndDiscardRemovesTheFile) {
  TempDir dir;
  test::FaultyDisk hooks({test::FaultKind::kNoSpace, 1000});
  ScopedWriteHooks scoped(hooks);
  auto out = OutputFile::Create(dir / "o", OutputFile::Mode::kCreateExclusive);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->WriteZeros(400000));
  EXPECT_TRUE(out->Failed());
  EXPECT_FALSE(out->Write("x", 1));
  EXPECT_FALSE(out->Sync());
  out->Discard();
  EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

TEST(OutputFileTest, DiscardSparesAFileThatReplacedOurs) {
  TempDir dir;
  auto out = OutputFile::Create(dir / "o", OutputFile::Mode::kCreateExclusive);
  ASSERT_NE(out, nullptr);
  std::filesystem::remove(dir / "o");
  test::WriteFileBytes(dir / "o", std::vector<std::uint8_t>{7});
  out->Discard();
  EXPECT_EQ(ReadFileBytes(dir / "o"), (std::vector<std::uint8_t>{7}));
}

// The same range copy through the kernel (the system's hooks) and through
// memory (hooks that offer no in-kernel copy) gives the same bytes, and a
// range the source does not hold is refused before anything is written. The
// range starts off any alignment and spans several of the pieces a bulk copy
// is cut into.
TEST(OutputFileTest, CopyFromCopiesExactlyTheRangeEitherWay) {
  TempDir dir;
  test::TiffBuilder().Junk(0, 9 * 1024 * 1024 + 17, 5).WriteTo(dir / "src");
  const auto source = ReadFileBytes(dir / "src");
  WriteHooks memoryOnly;  // base hooks: no copy_file_range
  for (bool inKernel : {true, false}) {
    std::optional<ScopedWriteHooks> scoped;
    if (!inKernel) scoped.emplace(memoryOnly);
    const auto name = inKernel ? "kernel" : "memory";
    auto in = SourceFile::Open(dir / "src");
    auto out = OutputFile::Create(dir / name, OutputFile::Mode::kCreateExclusive);
    ASSERT_TRUE(in && out);
    ASSERT_TRUE(out->Write("ab", 2));
    in->Seek(100);
    ASSERT_TRUE(out->CopyFrom(*in, source.size() - 100));
    EXPECT_EQ(in->Tell(), source.size());
    EXPECT_EQ(out->Tell(), source.size() - 98);
    in->Seek(0);
    EXPECT_FALSE(out->CopyFrom(*in, source.size() + 1));
    EXPECT_FALSE(out->Failed());
    ASSERT_TRUE(out->Close());
    const auto copy = ReadFileBytes(dir / name);
    ASSERT_EQ(copy.size(), source.size() - 98) << name;
    EXPECT_TRUE(std::equal(source.begin() + 100, source.end(), copy.begin() + 2)) << name;
  }
}

}  // namespace
}  // namespace mendora
