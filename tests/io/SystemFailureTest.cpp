#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "io/OutputFile.h"
#include "io/ReadHooks.h"
#include "io/SourceFile.h"
#include "io/SystemFailure.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

[[nodiscard]] SystemError Errno(int value) {
  return SystemErrorOf(std::error_code(value, std::generic_category()));
}

TEST(SystemFailureTest, ErrnoValuesMapToTheirKinds) {
  const struct {
    int value;
    SystemFailure kind;
  } cases[] = {
      {0, SystemFailure::kNone},
      {ENOENT, SystemFailure::kNotFound},
      {ENOTDIR, SystemFailure::kNotFound},
      {EACCES, SystemFailure::kPermissionDenied},
      {EPERM, SystemFailure::kPermissionDenied},
      {EMFILE, SystemFailure::kTooManyOpenFiles},
      {ENFILE, SystemFailure::kTooManyOpenFiles},
      {ENAMETOOLONG, SystemFailure::kPathTooLong},
#ifdef ELOOP
      {ELOOP, SystemFailure::kLinkLoop},
#endif
      {EIO, SystemFailure::kInputOutput},
      {ENOSPC, SystemFailure::kOther},
      {EINVAL, SystemFailure::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SystemFailureOfErrno(c.value), c.kind);
    // std::filesystem's errors in the generic category, as errno values.
    EXPECT_EQ(Errno(c.value).kind, c.kind);
  }
}

#if defined(_WIN32)
TEST(SystemFailureTest, WindowsErrorCodesMapToTheirKinds) {
  const struct {
    DWORD error;
    SystemFailure kind;
  } cases[] = {
      {ERROR_SUCCESS, SystemFailure::kNone},
      {ERROR_FILE_NOT_FOUND, SystemFailure::kNotFound},
      {ERROR_PATH_NOT_FOUND, SystemFailure::kNotFound},
      {ERROR_ACCESS_DENIED, SystemFailure::kPermissionDenied},
      {ERROR_SHARING_VIOLATION, SystemFailure::kPermissionDenied},
      {ERROR_TOO_MANY_OPEN_FILES, SystemFailure::kTooManyOpenFiles},
      {ERROR_FILENAME_EXCED_RANGE, SystemFailure::kPathTooLong},
      {ERROR_CANT_RESOLVE_FILENAME, SystemFailure::kLinkLoop},
      {ERROR_CRC, SystemFailure::kInputOutput},
      {ERROR_READ_FAULT, SystemFailure::kInputOutput},
      {ERROR_DISK_FULL, SystemFailure::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(SystemFailureOfWindowsError(c.error), c.kind);
    // The system category is Windows' own codes there.
    const SystemError error =
        SystemErrorOf(std::error_code(static_cast<int>(c.error), std::system_category()));
    EXPECT_EQ(error.kind, c.kind);
  }
}
#endif

// The system's words stand after a colon: lower case first, no full stop.
TEST(SystemFailureTest, TheSystemsWordsReadAsAReason) {
  const std::string words = SystemErrorDescription(Errno(ENOSPC));
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(),
            static_cast<char>(std::tolower(static_cast<unsigned char>(words.front()))));
  EXPECT_NE(words.back(), '.');
  EXPECT_NE(words.back(), '\n');
  EXPECT_EQ(SystemErrorDescription(SystemError{}), "");
}

// What the system itself refuses to open, under conditions a test can make
// whatever its rights, gives the kind of the refusal.
TEST(SystemFailureTest, OpeningsTheSystemRefusesSayWhy) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.zef");
  struct Case {
    std::filesystem::path path;
    SystemFailure kind;
  };
  std::vector<Case> cases = {
      {dir / "missing.zef", SystemFailure::kNotFound},
      {dir / "folder.zef", SystemFailure::kNotAFile},
  };
#if !defined(_WIN32)
  // A name longer than a name may be; a link that leads to itself.
  cases.push_back({dir / (std::string(300, 'n') + ".zef"), SystemFailure::kPathTooLong});
  std::filesystem::create_symlink("loop.zef", dir / "loop.zef");
  cases.push_back({dir / "loop.zef", SystemFailure::kLinkLoop});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string().substr(0, 80));
    SystemError failure;
    EXPECT_EQ(SourceFile::Open(c.path, &failure), nullptr);
    EXPECT_EQ(failure.kind, c.kind);
  }
}

// Hooks that refuse chosen openings and fail reads from a chosen offset,
// as no rights, a pulled card or a dying disk do.
class FailingReads final : public ReadHooks {
 public:
  FileToken Open(const std::filesystem::path& path, SystemError& failure) override {
    if (openFailure) {
      failure = *openFailure;
      return kNoFile;
    }
    return SystemReadHooks().Open(path, failure);
  }
  std::int64_t ReadAt(FileToken file, void* data, std::size_t length, std::uint64_t offset,
                      SystemError& failure) noexcept override {
    if (offset + length > failFrom) {
      failure = Errno(EIO);
      return -1;
    }
    return SystemReadHooks().ReadAt(file, data, length, offset, failure);
  }

  std::optional<SystemError> openFailure;
  std::uint64_t failFrom = UINT64_MAX;
};

TEST(SystemFailureTest, AFailedOpeningKeepsItsReason) {
  TempDir dir;
  test::TiffBuilder().Fill(8, 1000, 0xAB).WriteTo(dir / "f.zef");
  for (const int value : {EACCES, EPERM, ENAMETOOLONG, EIO, ENOSPC}) {
    SCOPED_TRACE(value);
    FailingReads hooks;
    hooks.openFailure = Errno(value);
    const ScopedReadHooks installed(hooks);
    SystemError failure;
    EXPECT_EQ(SourceFile::Open(dir / "f.zef", &failure), nullptr);
    EXPECT_EQ(failure, Errno(value));
  }
}

TEST(SystemFailureTest, NoFileHandleLeftIsThrownNotReturned) {
  TempDir dir;
  test::TiffBuilder().Fill(8, 1000, 0xAB).WriteTo(dir / "f.zef");
  for (const int value : {EMFILE, ENFILE}) {
    FailingReads hooks;
    hooks.openFailure = Errno(value);
    const ScopedReadHooks installed(hooks);
    try {
      (void)SourceFile::Open(dir / "f.zef");
      ADD_FAILURE() << "no exception for " << value;
    } catch (const OutOfFileHandles& failure) {
      EXPECT_EQ(failure.Path(), dir / "f.zef");
    }
  }
}

// A read that fails in the system is kept, so that a short read is not
// taken for the end of the file.
TEST(SystemFailureTest, AFailedReadIsKept) {
  TempDir dir;
  test::TiffBuilder().Fill(8, 200000, 0xAB).WriteTo(dir / "f.zef");
  FailingReads hooks;
  hooks.failFrom = 150000;
  const ScopedReadHooks installed(hooks);
  const auto file = SourceFile::Open(dir / "f.zef");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> bytes(100);
  EXPECT_TRUE(file->ReadExact(bytes.data(), bytes.size()));
  EXPECT_FALSE(file->ReadFailure());
  file->Seek(149000);
  EXPECT_FALSE(file->ReadExact(bytes.data(), bytes.size()));  // the buffer's read fails
  EXPECT_EQ(file->ReadFailure(), Errno(EIO));
  file->Seek(0);
  EXPECT_TRUE(file->ReadExact(bytes.data(), bytes.size()));
  EXPECT_EQ(file->ReadFailure(), Errno(EIO));  // the first failure stays
}

#if !defined(_WIN32)
// With every file handle of the process taken, each call that opens a file
// for a batch throws OutOfFileHandles (in a child, whose handles it uses up).
TEST(SystemFailureTest, EveryOpeningThrowsWhenTheProcessHasNoHandleLeft) {
#ifdef MENDORA_UNDER_ASAN
  GTEST_SKIP() << "the sanitizers' run-time needs file handles of its own, which the test takes";
#endif
  TempDir dir;
  test::TiffBuilder().Fill(8, 1000, 0xAB).WriteTo(dir / "f.zef");
  const auto out = OutputFile::CreateUnpublished(dir / "held.zef", 0644);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Write("abc", 3));
  const std::function<void()> openings[] = {
      [&] { (void)SourceFile::Open(dir / "f.zef"); },
      [&] { (void)OutputFile::CreateUnpublished(dir / "g_recovered.zef", 0644); },
      [&] { (void)OutputFile::Create(dir / "log.txt", OutputFile::Mode::kCreateOrAppend); },
      [&] { (void)out->OpenForReading(); },
  };
  for (std::size_t i = 0; i < std::size(openings); ++i) {
    SCOPED_TRACE(i);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A low limit, then every handle below it taken.
      const rlimit limit{64, 64};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
      const int base = ::open("/dev/null", O_RDONLY);
      if (base < 0) ::_exit(2);
      while (::dup(base) >= 0) {
      }
      if (errno != EMFILE) ::_exit(3);
      try {
        openings[i]();
      } catch (const OutOfFileHandles&) {
        ::_exit(0);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"f.zef"}));
}
#endif

}  // namespace
}  // namespace mendora
