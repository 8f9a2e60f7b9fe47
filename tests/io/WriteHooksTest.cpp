#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/Folder.h"
#include "io/HiddenTemporary.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "io/WriteHooks.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Hooks see which file a write goes to (CurrentPathOf), so a test can fail
// the writes of one file and spare another's.
TEST(WriteHooksTest, HooksCanTellWhichFileAWriteGoesTo) {
  struct Recorder : WriteHooks {
    std::vector<std::string> names;
    std::int64_t Pwrite(FileToken file, const void* data, std::size_t length,
                        std::uint64_t offset) override {
      names.push_back(CurrentPathOf(file).filename().string());
      return WriteHooks::Pwrite(file, data, length, offset);
    }
  } recorder;
  TempDir dir;
  {
    ScopedWriteHooks scoped(recorder);
    for (const char* name : {"first.zef", "second.log"}) {
      auto out = OutputFile::Create(dir / name, OutputFile::Mode::kCreateExclusive);
      ASSERT_NE(out, nullptr);
      ASSERT_TRUE(out->Write("x", 1));
      ASSERT_TRUE(out->Close());
    }
  }
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"first.zef", "second.log"}));
}

TEST(WriteHooksTest, AFaultyDiskSparesTheFilesOfItsSuffix) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case& c : {Case{"shot_recovered.zef", true}, Case{"Mendora_1.log", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::FaultyDisk disk({test::FaultKind::kIoErrorCall, 1}, ".log");
    ScopedWriteHooks scoped(disk);
    auto out = OutputFile::Create(dir / c.name, OutputFile::Mode::kCreateExclusive);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("abc", 3) && out->Flush(), !c.fails);
    EXPECT_EQ(disk.Calls(), c.fails ? 1u : 0u);
  }
}

// The replacing rename (used where a file is replaced whole, e.g. a settings
// file) puts the new bytes under the old name in one step.
TEST(WriteHooksTest, RenameReplaceReplacesTheTarget) {
  TempDir dir;
  test::WriteFileBytes(dir / "settings.conf", std::vector<std::uint8_t>{'o', 'l', 'd'});
  const Folder folder(dir.Path());
  ASSERT_TRUE(folder.Valid());
  HiddenTemporary temporary;
  ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, temporary));
  ASSERT_EQ(CurrentWriteHooks().Pwrite(temporary.fd, "new", 3, 0), 3);
  ASSERT_EQ(CurrentWriteHooks().Fsync(temporary.fd), 0);
  // Closed first: on Windows a held temporary cannot be renamed by name.
  const std::filesystem::path::string_type hiddenName = temporary.name.data();
  CloseHiddenTemporary(temporary);
  const std::filesystem::path target = "settings.conf";
  ASSERT_EQ(CurrentWriteHooks().RenameReplace(folder.Token(), hiddenName.c_str(), folder.Token(),
                                              target.c_str()),
            0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"settings.conf"}));
  EXPECT_EQ(ReadFileBytes(dir / "settings.conf"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
}

// A source Mendora reads stands in nobody's way: it can be renamed and
// removed while open (on Windows: shared for reading, writing and deletion),
// and what was opened reads on.
TEST(WriteHooksTest, AnOpenSourceCanBeRenamedAndRemoved) {
  TempDir dir;
  test::WriteFileBytes(dir / "shot.zef", std::vector<std::uint8_t>{1, 2, 3, 4});
  auto source = SourceFile::Open(dir / "shot.zef");
  ASSERT_NE(source, nullptr);
  std::filesystem::rename(dir / "shot.zef", dir / "renamed.zef");
  std::uint8_t bytes[4] = {};
  ASSERT_TRUE(source->ReadExact(bytes, 4));
  EXPECT_EQ(bytes[3], 4);
  EXPECT_TRUE(std::filesystem::remove(dir / "renamed.zef"));
}

}  // namespace
}  // namespace mendora
