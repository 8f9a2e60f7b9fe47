#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <optional>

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

const std::vector<std::uint8_t> kTheirs{'t', 'h', 'e', 'i', 'r', 's'};

// What stands under a name before Mendora wants it.
enum class Existing { kFile, kFolder, kLinkToFile, kDanglingLink };

struct ExistingCase {
  const char* name;
  Existing existing;
  OutputFile::Mode mode;
};

void MakeExisting(const TempDir& dir, const ExistingCase& c) {
  const auto path = dir / c.name;
  switch (c.existing) {
    case Existing::kFile:
      test::WriteFileBytes(path, kTheirs);
      break;
    case Existing::kFolder:
      std::filesystem::create_directory(path);
      break;
    case Existing::kLinkToFile:
      test::WriteFileBytes(dir / "target", kTheirs);
      std::filesystem::create_symlink(dir / "target", path);
      break;
    case Existing::kDanglingLink:
      std::filesystem::create_symlink(dir / "nowhere", path);
      break;
  }
}

// Exclusive creation refuses every existing name; creation with truncation
// and appending refuse whatever is not a regular file and follow no link. Either way
// what stands there, and whatever a link points to, keeps its bytes.
TEST(OutputFileTest, CreationRefusesWhatExistsAndNeverTouchesIt) {
  using Mode = OutputFile::Mode;
  std::vector<ExistingCase> cases{
      {"taken.zef", Existing::kFile, Mode::kCreateExclusive},
      {"folder.zef", Existing::kFolder, Mode::kCreateExclusive},
      {"folder.log", Existing::kFolder, Mode::kCreateOrTruncate},
      {"folder-added.log", Existing::kFolder, Mode::kCreateOrAppend},
      {"folder-existing.log", Existing::kFolder, Mode::kAppendExisting},
  };
#if !defined(_WIN32)
  // Windows links need a privilege that ordinary users lack; Mendora meets
  // them only as reparse points, which Create opens as themselves.
  cases.insert(cases.end(), {
      {"link.zef", Existing::kLinkToFile, Mode::kCreateExclusive},
      {"dangling.zef", Existing::kDanglingLink, Mode::kCreateExclusive},
      {"link.log", Existing::kLinkToFile, Mode::kCreateOrTruncate},
      {"dangling.log", Existing::kDanglingLink, Mode::kCreateOrTruncate},
      {"link-added.log", Existing::kLinkToFile, Mode::kCreateOrAppend},
      {"dangling-added.log", Existing::kDanglingLink, Mode::kCreateOrAppend},
      {"link-existing.log", Existing::kLinkToFile, Mode::kAppendExisting},
  });
#endif
  for (const ExistingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeExisting(dir, c);
    EXPECT_EQ(OutputFile::Create(dir / c.name, c.mode), nullptr);
    if (c.existing == Existing::kFile) {
      EXPECT_EQ(ReadFileBytes(dir / c.name), kTheirs);
    }
    if (c.existing == Existing::kFolder) {
      EXPECT_TRUE(std::filesystem::is_empty(dir / c.name));
    }
    if (c.existing == Existing::kLinkToFile) {
      EXPECT_EQ(ReadFileBytes(dir / "target"), kTheirs);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  }
}

TEST(OutputFileTest, CreationWithTruncationEmptiesAnExistingFile) {
  TempDir dir;
  test::WriteFileBytes(dir / "run.log", kTheirs);
  auto out = OutputFile::Create(dir / "run.log", OutputFile::Mode::kCreateOrTruncate);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Write("ab", 2));
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(ReadFileBytes(dir / "run.log"), (std::vector<std::uint8_t>{'a', 'b'}));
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

#if !defined(_WIN32)
TEST(OutputFileTest, DiscardSparesAFileThatReplacedOurs) {
  TempDir dir;
  auto out = OutputFile::Create(dir / "o", OutputFile::Mode::kCreateExclusive);
  ASSERT_NE(out, nullptr);
  std::filesystem::remove(dir / "o");
  test::WriteFileBytes(dir / "o", std::vector<std::uint8_t>{7});
  out->Discard();
  EXPECT_EQ(ReadFileBytes(dir / "o"), (std::vector<std::uint8_t>{7}));
}
#else
// On Windows nobody can remove or replace the file while Mendora holds it
// (it is not shared for deletion), so Discard always finds its own file.
TEST(OutputFileTest, NobodyCanReplaceTheFileWhileItIsHeld) {
  TempDir dir;
  auto out = OutputFile::Create(dir / "o", OutputFile::Mode::kCreateExclusive);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Write("ours", 4));
  ASSERT_TRUE(out->Flush());
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::remove(dir / "o", ec));
  test::WriteFileBytes(dir / "other", std::vector<std::uint8_t>{7});
  std::filesystem::rename(dir / "other", dir / "o", ec);
  EXPECT_TRUE(ec) << "replaced while held";
  EXPECT_EQ(ReadFileBytes(dir / "other"), (std::vector<std::uint8_t>{7}));
  out->Discard();
  EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}
#endif

// The same range copy through the kernel (the system's hooks) and through
// memory (hooks that offer no in-kernel copy) gives the same bytes, and a
// range the source does not hold is refused before anything is written. The
// range starts off any alignment and spans several of the pieces a bulk copy
// is cut into. (Windows has no in-kernel copy: both go through memory.)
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

// Hooks of a file system that has no files without a name: the unpublished
// file is a hidden temporary then (always so on Windows).
struct NoUnnamedFiles : WriteHooks {
  FileToken OpenUnnamed(FileToken, unsigned int) override {
    errno = EOPNOTSUPP;
    return kNoFile;
  }
};

struct UnpublishedWay {
  const char* name;
  bool refuseUnnamed;
};

std::vector<UnpublishedWay> UnpublishedWays() {
#if defined(_WIN32)
  return {{"hidden temporary", true}};
#else
  return {{"unnamed file", false}, {"hidden temporary", true}};
#endif
}

WriteHooks& HooksFor(const UnpublishedWay& way, NoUnnamedFiles& noUnnamed) {
  if (way.refuseUnnamed) return noUnnamed;
  return SystemWriteHooks();
}

std::unique_ptr<OutputFile> WrittenUnpublished(const std::filesystem::path& path) {
  auto out = OutputFile::CreateUnpublished(path, 0644);
  if (out && !(out->Write("repair", 6) && out->Sync())) out.reset();
  return out;
}

TEST(PublishTest, PublishGivesTheNameAndLeavesNothingElse) {
  for (const UnpublishedWay& way : UnpublishedWays()) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    NoUnnamedFiles noUnnamed;
    ScopedWriteHooks scoped(HooksFor(way, noUnnamed));
    auto out = WrittenUnpublished(dir / "shot_recovered.zef");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(dir.List().size(), way.refuseUnnamed ? 1u : 0u) << "nothing under the name yet";
    EXPECT_FALSE(std::filesystem::exists(dir / "shot_recovered.zef"));
    ASSERT_EQ(out->Publish(), OutputFile::PublishResult::kPublished);
    ASSERT_TRUE(out->Close());
    out.reset();
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
    EXPECT_EQ(ReadFileBytes(dir / "shot_recovered.zef"),
              (std::vector<std::uint8_t>{'r', 'e', 'p', 'a', 'i', 'r'}));
#if defined(_WIN32)
    const DWORD attributes = ::GetFileAttributesW((dir / "shot_recovered.zef").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "the repair must not stay hidden";
#endif
  }
}

// A name taken by the time the file is published is never replaced: Publish
// reports it, the file or folder there keeps what it holds, and nothing of
// ours stays behind.
TEST(PublishTest, PublishRefusesATakenNameAndLeavesItUntouched) {
  for (const UnpublishedWay& way : UnpublishedWays()) {
    for (const Existing existing : {Existing::kFile, Existing::kFolder}) {
      SCOPED_TRACE(testing::Message() << way.name << (existing == Existing::kFile ? ", file" : ", folder"));
      TempDir dir;
      NoUnnamedFiles noUnnamed;
      ScopedWriteHooks scoped(HooksFor(way, noUnnamed));
      auto out = WrittenUnpublished(dir / "shot_recovered.zef");
      ASSERT_NE(out, nullptr);
      // Taken while the repair was written.
      MakeExisting(dir, {"shot_recovered.zef", existing, OutputFile::Mode::kCreateExclusive});
      EXPECT_EQ(out->Publish(), OutputFile::PublishResult::kNameTaken);
      out.reset();
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
      if (existing == Existing::kFile) {
        EXPECT_EQ(ReadFileBytes(dir / "shot_recovered.zef"), kTheirs);
      } else {
        EXPECT_TRUE(std::filesystem::is_empty(dir / "shot_recovered.zef"));
      }
    }
  }
}

// A run killed while its repair had only a hidden name leaves that file; the
// next unpublished file of the folder removes it.
TEST(PublishTest, TheNextRunClearsWhatAKilledRunLeft) {
  TempDir dir;
  {
    const Folder folder(dir.Path());
    HiddenTemporary left;
    ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, left));
    CloseHiddenTemporary(left);  // what a kill leaves
  }
  ASSERT_EQ(dir.List().size(), 1u);
  NoUnnamedFiles noUnnamed;  // so that this run takes the hidden way too
  ScopedWriteHooks scoped(noUnnamed);
  auto out = WrittenUnpublished(dir / "shot_recovered.zef");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Publish(), OutputFile::PublishResult::kPublished);
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"shot_recovered.zef"}));
}

// A program about to end at once (a second interrupt) first removes the
// hidden temporaries it holds: a repair's, and any other (the counter's
// update holds one). A repair that already has its name stays, as does
// everything that is not Mendora's; the holders still let go of their files
// as usual afterwards.
TEST(PublishTest, TemporariesInHandGoWhenTheProgramEndsAtOnce) {
  TempDir dir;
  test::WriteFileBytes(dir / "theirs.zef", kTheirs);
  NoUnnamedFiles noUnnamed;
  ScopedWriteHooks scoped(noUnnamed);
  auto done = WrittenUnpublished(dir / "done_recovered.zef");
  ASSERT_NE(done, nullptr);
  ASSERT_EQ(done->Publish(), OutputFile::PublishResult::kPublished);
  auto inHand = WrittenUnpublished(dir / "shot_recovered.zef");
  ASSERT_NE(inHand, nullptr);
  const Folder folder(dir.Path());
  HiddenTemporary held;
  ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, held));
  ASSERT_EQ(dir.List().size(), 4u);

  RemovePendingTemporaryNow();
  const std::vector<std::string> kept{"done_recovered.zef", "theirs.zef"};
#if !defined(_WIN32)
  // (On Windows a name goes when the last handle of its file is closed.)
  EXPECT_EQ(dir.List(), kept);
#endif

  RemoveHiddenTemporary(folder, held);
  inHand.reset();
  EXPECT_TRUE(done->Close());
  EXPECT_EQ(dir.List(), kept);
  EXPECT_EQ(ReadFileBytes(dir / "done_recovered.zef"),
            (std::vector<std::uint8_t>{'r', 'e', 'p', 'a', 'i', 'r'}));

  // Files let go of are no longer the program's to remove.
  HiddenTemporary closed;
  ASSERT_TRUE(CreateHiddenTemporary(folder, 0600, closed));
  CloseHiddenTemporary(closed);
  RemovePendingTemporaryNow();
  EXPECT_EQ(dir.List().size(), 3u);
}

TEST(PublishTest, AnUnpublishedFileNeverOutlivesItsObject) {
  for (const UnpublishedWay& way : UnpublishedWays()) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    NoUnnamedFiles noUnnamed;
    ScopedWriteHooks scoped(HooksFor(way, noUnnamed));
    auto out = WrittenUnpublished(dir / "shot_recovered.zef");
    ASSERT_NE(out, nullptr);
    // The bytes written so far can be read back before the file has a name.
    auto reader = out->OpenForReading();
    ASSERT_NE(reader, nullptr);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reader->ReadBytes(6, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'r', 'e', 'p', 'a', 'i', 'r'}));
    reader.reset();
    out.reset();
    EXPECT_TRUE(dir.List().empty());
  }
}

#if defined(_WIN32)
// Windows paths longer than MAX_PATH, and names that the system would
// otherwise trim (a trailing dot or space) or take for a device (NUL), are
// taken whole: each is a file of its own, created, read, published and
// removed under exactly its name.
TEST(WindowsPathTest, LongPathsAndOddNamesAreTakenWhole) {
  TempDir dir;
  // The fixture's folders are made in the "\\?\" form, which has no
  // MAX_PATH limit; Mendora is given the paths without it.
  std::wstring folder = dir.Path().native();
  for (wchar_t letter = L'a'; letter < L'a' + 5; ++letter) {
    folder += L"\\" + std::wstring(60, letter);
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
  }
  ASSERT_GT(folder.size(), 300u);
  const std::vector<std::wstring> names{L"shot.zef", L"shot.zef.", L"shot.zef ", L"NUL.zef"};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(std::filesystem::path(name).string());
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    auto out = OutputFile::Create(path, OutputFile::Mode::kCreateExclusive);
    ASSERT_NE(out, nullptr);
    const std::string bytes = std::filesystem::path(name).string();
    ASSERT_TRUE(out->Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(out->Close());
    auto in = SourceFile::Open(path);
    ASSERT_NE(in, nullptr);
    std::string got(bytes.size(), '\0');
    ASSERT_TRUE(in->ReadExact(got.data(), got.size()));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(in->Size(), bytes.size()) << "another file under a trimmed name";
    in.reset();

    auto published = OutputFile::CreateUnpublished(std::filesystem::path(folder) / (L"r" + name), 0644);
    ASSERT_NE(published, nullptr);
    ASSERT_TRUE(published->Write(bytes.data(), bytes.size()) && published->Sync());
    EXPECT_EQ(published->Publish(), OutputFile::PublishResult::kPublished);
    ASSERT_TRUE(published->Close());
  }
  // Every file stands under its own name, and goes only in the "\\?\" form.
  std::size_t files = 0;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = ::FindFirstFileW((L"\\\\?\\" + folder + L"\\*").c_str(), &entry);
  ASSERT_NE(listing, INVALID_HANDLE_VALUE);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    ++files;
    EXPECT_TRUE(::DeleteFileW((L"\\\\?\\" + folder + L"\\" + entry.cFileName).c_str()));
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  EXPECT_EQ(files, 2 * names.size());
  for (int level = 0; level < 5; ++level) {
    EXPECT_TRUE(::RemoveDirectoryW((L"\\\\?\\" + folder).c_str()));
    folder.resize(folder.size() - 61);
  }
}
#endif

}  // namespace
}  // namespace mendora
