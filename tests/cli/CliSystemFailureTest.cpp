// mendora-cli where the system refuses: folders that cannot be read, files
// in folders that cannot be searched, and a process with few file handles.
// The program runs in a forked child with its limits; as root it runs as the
// user nobody, since no permission bit denies root anything.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/batch/BatchTestSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::TempDir;

struct ChildRun {
  int status = -1;     // the exit status; -1 when it did not end by itself
  int signal = 0;      // the signal that ended it
  std::string out;
  std::string err;
};

struct ChildLimits {
  std::optional<rlim_t> openFiles;  // RLIMIT_NOFILE
  bool unprivileged = false;        // as nobody, when run as root
};

constexpr uid_t kNobody = 65534;

// Runs mendora-cli in `folder` with `arguments`, with nothing open but its
// standard streams, in the C locale or `language`.
ChildRun RunCli(const fs::path& folder, const std::vector<std::string>& arguments, ChildLimits limits,
           const std::string& language = "C") {
  TempDir capture;
  const fs::path outPath = capture / "out";
  const fs::path errPath = capture / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (limits.unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    if (limits.openFiles) {
      const rlimit limit{*limits.openFiles, *limits.openFiles};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", language.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::vector<char*> argv;
    std::string program = MENDORA_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  }
  run.out = test::ReadText(outPath);
  run.err = test::ReadText(errPath);
  return run;
}

std::vector<Json> JsonLines(const std::string& out) {
  std::vector<Json> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(Json::parse(out.substr(start, end - start)));
  }
  return lines;
}

std::vector<std::uint8_t> Repairable() {
  test::ZefRecipe recipe;
  recipe.preview = test::SmallPreview(320, 240);
  return test::BuildZef(recipe).bytes;
}

// Folders and files the child's user may read and write, but those made
// unreadable on purpose.
void Open(const fs::path& path) {
  fs::permissions(path, fs::perms::all, fs::perm_options::replace);
}

struct FolderCase {
  std::string name;
  // Makes the card in the folder given (open to everyone) and unreadable
  // parts of it.
  std::function<void(const fs::path&)> make;
  std::vector<std::string> arguments;
  std::string language;
  int status;
  std::vector<std::string> outLines;  // each stands in standard output
  std::optional<std::string> logFolder;  // none: no run log anywhere
  std::vector<std::string> logLines;     // each stands in the run log
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.name; }

void CardWithLockedFolder(const fs::path& dir, fs::perms locked) {
  for (const char* name : {"card", "card/ok", "card/locked"}) {
    fs::create_directory(dir / name);
    Open(dir / name);
  }
  test::Sound().WriteTo(dir / "card/ok/IMG_0001.ZEF");
  test::WriteFileBytes(dir / "card/locked/IMG_0002.ZEF", Repairable());
  fs::permissions(dir / "card/locked", locked, fs::perm_options::replace);
}

const fs::perms kNoRights = fs::perms::none;
const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

const FolderCase kFolderCases[] = {
    {"FolderInTheWalk",
     [](const fs::path& dir) { CardWithLockedFolder(dir, kNoRights); },
     {"card"},
     "C",
     1,
     {"Unable to read the folder {dir}/card/locked: permission denied.\n",
      "IMG_0001.ZEF\n  : Skipped. There is no need for the file to be recovered.\n"},
     "card",
     {"\r\n{dir}/card/locked\r\nUnable to read the folder {dir}/card/locked: permission denied.\r\n"}},
    {"GivenFolder",
     [](const fs::path& dir) { CardWithLockedFolder(dir, kNoRights); },
     {"card/locked", "card/ok"},
     "ja_JP.UTF-8",
     1,
     {"フォルダー {dir}/card/locked を読み取ることができませんでした (アクセスが拒否されました)。\n"},
     // The folder that cannot be read cannot take the log either.
     "card/ok",
     {"Unable to read the folder {dir}/card/locked: permission denied.\r\n",
      "{dir}/card/ok/IMG_0001.ZEF\r\nChecked. Clear. \r\n"}},
    {"UnsearchableFolderInTheWalk",
     [](const fs::path& dir) { CardWithLockedFolder(dir, kReadOnly); },
     {"card"},
     "C",
     1,
     {"IMG_0002.ZEF\n  : Skipped. Unable to open the ZEF/ZEM file.\n"},
     "card",
     {"{dir}/card/locked/IMG_0002.ZEF\r\nChecked. Unreadable. (permission denied) \r\n"}},
    {"FileInUnsearchableFolder",
     [](const fs::path& dir) { CardWithLockedFolder(dir, kReadOnly); },
     {"card/locked/IMG_0002.ZEF", "card/ok"},
     "C",
     1,
     {"IMG_0002.ZEF\n  : Skipped. Unable to open the ZEF/ZEM file.\n"},
     "card/ok",
     {"{dir}/card/locked/IMG_0002.ZEF\r\nChecked. Unreadable. (permission denied) \r\n"}},
};

class CliUnreadableFolderTest : public ::testing::TestWithParam<FolderCase> {};

std::string WithDir(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
    text.replace(at, 5, dir.string());
  }
  return text;
}

TEST_P(CliUnreadableFolderTest, IsSaidLoggedAndCounted) {
  const FolderCase& c = GetParam();
  TempDir dir;
  Open(dir.Path());
  c.make(dir.Path());
  const ChildRun run = RunCli(dir.Path(), c.arguments, ChildLimits{std::nullopt, true}, c.language);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  for (const std::string& line : c.outLines) {
    EXPECT_NE(run.out.find(WithDir(line, dir.Path())), std::string::npos)
        << WithDir(line, dir.Path()) << "\nin\n" << run.out;
  }
  EXPECT_EQ(run.out.find("does not exist"), std::string::npos);
  EXPECT_EQ(run.out.find("not an ZEF/ZEM"), std::string::npos);
  std::vector<fs::path> logs;
  for (const char* folder : {"", "card", "card/ok"}) {
    for (const fs::path& log : test::RunLogsIn(dir / folder)) logs.push_back(log);
  }
  if (!c.logFolder) {
    EXPECT_TRUE(logs.empty());
  } else {
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].parent_path(), dir / *c.logFolder);
    const std::string log = test::ReadText(logs[0]);
    for (const std::string& line : c.logLines) {
      EXPECT_NE(log.find(WithDir(line, dir.Path())), std::string::npos)
          << WithDir(line, dir.Path()) << "\nin\n" << log;
    }
  }

  // JSON: a note with its reason, or the file's; the count in the summary.
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.begin(), "--json");
  for (const fs::path& log : logs) fs::remove(log);
  const ChildRun json = RunCli(dir.Path(), arguments, ChildLimits{std::nullopt, true});
  EXPECT_EQ(json.status, c.status);
  const std::vector<Json> lines = JsonLines(json.out);
  ASSERT_FALSE(lines.empty());
  std::uint32_t notes = 0;
  std::uint32_t denied = 0;
  for (const Json& line : lines) {
    if (line["type"] == "note" && line["kind"] == "unreadable-folder") {
      ++notes;
      EXPECT_EQ(line["reason"], "permission denied");
      EXPECT_EQ(line["message"], 115);
    }
    if (line["type"] == "file" && line["reason"] == "permission denied") {
      ++denied;
      EXPECT_EQ(line["outcome"], "cannot-open");
    }
  }
  EXPECT_EQ(notes + denied, 1u) << json.out;
  EXPECT_EQ(lines.back()["unreadable_folders"], notes);
  EXPECT_EQ(lines.back()["exit_status"], c.status);

  // Whoever runs the test can remove what it made.
  fs::permissions(dir / "card/locked", fs::perms::owner_all, fs::perm_options::replace);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliUnreadableFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& p) { return p.param.name; });

// With few file handles, from too few to start a repair to plenty, a card of
// good files is never called anything they are not: each file is repaired
// or sound, or the batch stops with "too many files are open" (exit status
// 3), and nothing is left half made. The program never ends by a signal.
TEST(CliFileHandleSweepTest, GoodFilesAreNeverBlamed) {
#ifdef MENDORA_UNDER_ASAN
  GTEST_SKIP() << "the sanitizers' run-time needs file handles of its own, which the test takes";
#endif
  const std::vector<std::uint8_t> repairable = Repairable();
  const std::vector<std::uint8_t> sound = test::BuildSoundZef().bytes;
  std::vector<rlim_t> limits;
  for (rlim_t n = 4; n <= 24; ++n) limits.push_back(n);
  limits.push_back(256);
  for (const bool check : {false, true}) {
    for (const rlim_t limit : limits) {
      SCOPED_TRACE((check ? "check, limit " : "repair, limit ") + std::to_string(limit));
      TempDir dir;
      fs::create_directories(dir / "card/sub");
      test::WriteFileBytes(dir / "card/IMG_0001.ZEF", repairable);
      test::WriteFileBytes(dir / "card/IMG_0002.ZEF", sound);
      test::WriteFileBytes(dir / "card/sub/IMG_0003.ZEF", repairable);
      std::vector<std::string> arguments = {"--json", "card"};
      if (check) arguments.insert(arguments.begin(), "--check");
      const ChildRun run = RunCli(dir.Path(), arguments, ChildLimits{limit, false});
      ASSERT_EQ(run.signal, 0);
      if (run.status == 127 && run.err.find("error while loading shared libraries") != std::string::npos) {
        continue;  // too few for the program to be loaded at all
      }
      const std::vector<Json> lines = JsonLines(run.out);
      ASSERT_FALSE(lines.empty()) << run.err;
      const std::set<std::string> good =
          check ? std::set<std::string>{"sound", "needs-level1"}
                : std::set<std::string>{"sound", "recovered"};
      bool stopped = false;
      bool noted = false;
      std::set<std::string> recovered;
      for (const Json& line : lines) {
        if (line["type"] == "file") {
          EXPECT_TRUE(good.count(line["outcome"].get<std::string>())) << line.dump();
          if (line["outcome"] == "recovered") recovered.insert(line["output"].get<std::string>());
        } else if (line["type"] == "error") {
          stopped = true;
          EXPECT_NE(line["text"].get<std::string>().find(
                        ": too many files are open: the system has no file handle left"),
                    std::string::npos)
              << line.dump();
        } else if (line["type"] == "note") {
          noted = true;
          EXPECT_EQ(line["kind"], "unreadable-folder");
          EXPECT_EQ(line["reason"], "too many files are open: the system has no file handle left");
        }
      }
      const Json& summary = lines.back();
      ASSERT_EQ(summary["type"], "summary");
      const int files = check && !noted && !stopped ? 1 : 0;  // a check finds repairs to make
      EXPECT_EQ(run.status, stopped ? 3 : noted ? 1 : files) << run.out << run.err;
      EXPECT_EQ(summary["stopped_by"], stopped ? Json("failure") : Json());
      if (limit == 256) {
        EXPECT_FALSE(stopped || noted);
      }
      // The copies there are those reported, and nothing else was written
      // but the run log.
      for (const fs::path& folder : {dir / "card", dir / "card/sub"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
          const std::string name = entry.path().filename().string();
          if (name.find("_recovered") != std::string::npos) {
            EXPECT_TRUE(recovered.count(entry.path().string())) << name;
          } else if (entry.is_regular_file()) {
            EXPECT_TRUE(name.rfind("IMG_", 0) == 0 || name.rfind("Mendora_", 0) == 0) << name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace mendora
