// mendora-cli run as a real process: arguments, standard output and error,
// exit status, run log and counter file.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "rebuild/Rebuild.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using test::TempDir;
using test::TiffBuilder;

struct CliRun {
  int status = -1;  // -1 when the program did not end by itself
  std::string out;
  std::string err;
};

// Runs mendora-cli in `workingDirectory` with `arguments`. The environment
// is the test's own with the given variables set (an empty value unsets);
// `fileSizeLimit` is the limit on the size of the files it writes (ulimit -f).
CliRun RunCli(const std::filesystem::path& workingDirectory, const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& environment,
           std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  TempDir capture;
  const std::filesystem::path outPath = capture / "out";
  const std::filesystem::path errPath = capture / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(workingDirectory.c_str()) != 0) {
      ::_exit(127);
    }
    if (fileSizeLimit) {
      const rlimit limit{*fileSizeLimit, *fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    std::string program = MENDORA_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  CliRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.out = test::ReadText(outPath);
  run.err = test::ReadText(errPath);
  return run;
}

class CliProcessTest : public ::testing::Test {
 protected:
  CliRun Cli(const std::vector<std::string>& arguments, const std::string& language = "C",
             std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    return RunCli(dir.Path(), arguments,
                  {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", language},
                   {"XDG_CONFIG_HOME", config.Path().string()}},
                  fileSizeLimit);
  }
  void CreateCounter(const std::string& text) {
    std::filesystem::create_directory(config / "Tarnwick Corporation");
    test::WriteText(config / "Tarnwick Corporation" / "QLV.conf", text);
  }
  std::string Counter() { return test::ReadText(config / "Tarnwick Corporation" / "QLV.conf"); }

  TempDir dir;
  TempDir config;
};

const std::string kSummaryRule = "\n-- \n";
const std::string kCompleted = "The recovery process has been completed.\n";

TEST_F(CliProcessTest, CleanBatchExitsZero) {
  test::Sound().WriteTo(dir / "sound.zef");
  test::WriteText(dir / "notes.txt", "x");
  CreateCounter("[StatisticsInformation]\nMendora_FixedImageCount=3\n");
  const CliRun run = Cli({"sound.zef", "notes.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "sound.zef\n  : Skipped. There is no need for the file to be recovered.\n"
            "notes.txt\n  : Skipped. The file is not an ZEF/ZEM file.\n" +
                kSummaryRule +
                "Recovered files :    0.\nUnrecoverable files :    0.\nUncorrupted files :    1.\n" +
                kCompleted);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Counter(), "[StatisticsInformation]\nMendora_FixedImageCount=3\n");

  // Relative paths reach the log made absolute against the working directory.
  const auto logs = test::RunLogsIn(dir.Path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = test::ReadText(logs[0]);
  EXPECT_NE(log.find("\r\n" + (dir / "sound.zef").string() + "\r\nChecked. Clear. \r\n\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("\r\n" + (dir / "notes.txt").string() + "\r\nSkiped. non-ZEF. \r\n"),
            std::string::npos);
}

TEST_F(CliProcessTest, UnrecoverableFilesExitOne) {
  TiffBuilder().Truncate(7).WriteTo(dir / "seven.zef");
  ASSERT_EQ(::mkfifo((dir / "pipe.zef").c_str(), 0600), 0);
  // The level-1 rebuild of this minimal damaged file cannot succeed: the file
  // has none of the structures a repair needs.
  test::DamagedLevel1().WriteTo(dir / "damaged.zef");
  const CliRun run = Cli({"seven.zef", "pipe.zef", "damaged.zef"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "seven.zef\n  : Skipped. Unable to open the ZEF/ZEM file.\n"
            "pipe.zef\n  : Skipped. Unable to open the ZEF/ZEM file.\n"
            "damaged.zef\n  : Error: Unable to recover the corrupted file.\n" +
                kSummaryRule +
                "Recovered files :    0.\nUnrecoverable files :    3.\nUncorrupted files :    0.\n" +
                kCompleted);
  const auto logs = test::RunLogsIn(dir.Path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = test::ReadText(logs[0]);
  EXPECT_EQ(log.substr(log.size() - 30), "\r\nRecovery error. (30000001)\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "damaged_recovered.zef"));
}

TEST_F(CliProcessTest, RunLogThatCannotBeCreatedExitsThree) {
  test::Sound().WriteTo(dir / "sound.zef");
  test::BlockRunLogs(dir / "locked");
  test::Sound().WriteTo(dir / "locked" / "a.zef");
  const CliRun run = Cli({(dir / "locked" / "a.zef").string(), "sound.zef"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "Unable to open the file in the corresponding drive.\n"
                     "The recovery process was stopped: a file could not be written to the drive.\n");
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty());
}

// Under a limit on the size of files (ulimit -f) that the run log fits but
// the repair does not, the repair's write fails as on a full disk: the
// program is not killed (SIGXFSZ), the batch stops at that file with its
// summary, and no partial repair is left.
TEST_F(CliProcessTest, AFileSizeLimitFailsTheRepairNotTheProgram) {
  test::ZefRecipe repairable;
  repairable.preview = test::SmallPreview(320, 240);
  const test::ZefFile file = test::BuildZef(repairable);
  test::WriteFileBytes(dir / "a.zef", file.bytes);
  test::Sound().WriteTo(dir / "b.zef");
  constexpr rlim_t kLimit = 16 * 1024;
  ASSERT_GT(file.bytes.size(), kLimit);

  const CliRun run = Cli({"a.zef", "b.zef"}, "C", kLimit);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "a.zef\n  : Unable to open the file in the corresponding drive.\n" +
                         kSummaryRule +
                         "Recovered files :    0.\nUnrecoverable files :    0.\n"
                         "Uncorrupted files :    0.\n"
                         "The recovery process was stopped: a file could not be written to the "
                         "drive.\n");
  EXPECT_EQ(test::ReadFileBytes(dir / "a.zef"), file.bytes);
  ASSERT_EQ(test::RunLogsIn(dir.Path()).size(), 1u);
  const std::vector<std::string> left = dir.List();
  EXPECT_EQ(left.size(), 3u) << "the two files and the log, nothing else";
}

// A sweep of limits on file sizes (ulimit -f) over a small card, from one
// that only the run log and the lines fit to one that every repair fits: the
// program always ends by itself, the limit is never blamed on a file (none is
// called unrecoverable or not a ZEF/ZEM file), the originals stay as they
// were, and every repaired copy left behind is whole. Below a copy's size the
// batch stops at that copy, as on a full disk.
TEST_F(CliProcessTest, FileSizeLimitsNeverEndTheProgramNorBlameAFile) {
  struct Source {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> repair;  // empty: nothing to repair
  };
  std::vector<Source> sources;
  std::size_t largest = 0;
  for (const bool level2 : {false, true}) {
    test::ZefRecipe recipe;
    recipe.preview = test::SmallPreview(320, 240);
    if (level2) recipe.ifd1Damage = test::Ifd1Damage::kGarbage;
    Source source{level2 ? "b.zef" : "a.zef", test::BuildZef(recipe).bytes, {}};
    TempDir alone;
    test::WriteFileBytes(alone / "in.zef", source.bytes);
    const RebuildResult made = level2 ? RebuildLevel2(alone / "out.zef", alone / "in.zef", nullptr)
                                      : RebuildLevel1(alone / "out.zef", alone / "in.zef", nullptr);
    ASSERT_EQ(made.code, ResultCode::kSuccess) << made.reason;
    source.repair = test::ReadFileBytes(alone / "out.zef");
    largest = std::max(largest, source.repair.size());
    sources.push_back(std::move(source));
  }
  sources.push_back({"sound.zef", test::BuildSoundZef().bytes, {}});

  constexpr rlim_t kStep = 4096;
  for (rlim_t limit = kStep; limit < largest + 2 * kStep; limit += kStep) {
    SCOPED_TRACE("ulimit -f " + std::to_string(limit) + " bytes");
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      std::filesystem::remove_all(entry.path());
    }
    std::vector<std::string> arguments;
    for (const Source& source : sources) {
      test::WriteFileBytes(dir / source.name, source.bytes);
      arguments.push_back(source.name);
    }
    const CliRun run = Cli(arguments, "C", limit);
    ASSERT_NE(run.status, -1) << "ended by a signal";
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << "\n" << run.out;
    for (const char* blame : {"Unable to recover the corrupted file", "not an ZEF/ZEM file",
                              "Unable to open the ZEF/ZEM file"}) {
      EXPECT_EQ(run.out.find(blame), std::string::npos) << run.out;
    }
    std::size_t repaired = 0;
    for (const Source& source : sources) {
      EXPECT_EQ(test::ReadFileBytes(dir / source.name), source.bytes) << source.name;
      const std::filesystem::path copy =
          dir / (source.name.substr(0, source.name.size() - 4) + "_recovered.zef");
      if (!std::filesystem::exists(copy)) continue;
      ++repaired;
      EXPECT_EQ(test::ReadFileBytes(copy), source.repair) << copy;
    }
    const std::size_t logs = test::RunLogsIn(dir.Path()).size();
    EXPECT_LE(logs, 1u);
    EXPECT_EQ(dir.List().size(), sources.size() + repaired + logs) << "nothing else is left";
    if (limit >= largest) {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(repaired, 2u);
    }
  }
}

TEST_F(CliProcessTest, SymbolicLinksAreNotResolved) {
  test::Sound().WriteTo(dir / "real.zef");
  std::filesystem::create_symlink(dir / "real.zef", dir / "link.zef");
  const CliRun run = Cli({"link.zef"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 9), "link.zef\n");
  const auto logs = test::RunLogsIn(dir.Path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(test::ReadText(logs[0]).find((dir / "link.zef").string() + "\r\n"), std::string::npos);
}

TEST_F(CliProcessTest, JapaneseWhenTheLocaleSaysSo) {
  test::WriteText(dir / "notes.txt", "x");
  const CliRun run = Cli({"notes.txt"}, "ja_JP.UTF-8");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "notes.txt\n  : スキップ: ZEF/ZEMファイルではありません。\n" + kSummaryRule +
                "修復に成功したファイルの数\t\t   0\n修復できなかったファイルの数\t\t   0\n"
                "修復の必要がなかったファイルの数\t   0\n修復処理を完了しました。\n");
}

TEST_F(CliProcessTest, DoubleDashEndsOptions) {
  test::WriteText(dir / "--help", "x");
  const CliRun run = Cli({"--", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 7), "--help\n");
}

const std::string kUsage =
    "Usage: mendora-cli [--help] [--version] [--check] [--json] [--quiet] [--output DIR]\n"
    "                   [--again] [--] PATH...\n";

TEST_F(CliProcessTest, UsageErrorsExitTwo) {
  const std::string& usage = kUsage;
  CliRun run = Cli({});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mendora-cli: no PATH given\n" + usage);

  test::Sound().WriteTo(dir / "sound.zef");
  run = Cli({"sound.zef", "--bogus"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mendora-cli: unknown option '--bogus'\n" + usage);
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty()) << "nothing runs after a usage error";
}

// --output: the copy and the run log go into the folder, made when missing
// and made absolute against the working directory; a file under that name
// is a usage error.
TEST_F(CliProcessTest, OutputFolder) {
  std::filesystem::create_directories(dir / "card" / "DCIM");
  // The level-1 repair of this bare file finds no layout: what shows where
  // the batch wrote is the run log (the real repairs into an output folder
  // are CliCardTest's).
  test::DamagedLevel1().WriteTo(dir / "card" / "DCIM" / "a.zef");
  test::Sound().WriteTo(dir / "card" / "s.zef");
  CliRun run = Cli({"--output", "rescued/card1", "card"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(test::RunLogsIn(dir / "rescued" / "card1").size(), 1u);
  EXPECT_TRUE(test::RunLogsIn(dir / "card").empty());

  test::WriteText(dir / "file", "x");
  run = Cli({"--output", "file", "card"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mendora-cli: --output: 'file' is not a folder\n" + kUsage);
  EXPECT_EQ(test::RunLogsIn(dir / "rescued" / "card1").size(), 1u) << "nothing ran";
}

TEST_F(CliProcessTest, VersionAndHelp) {
  CliRun run = Cli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "mendora-cli 1.0.00.07060\n");
  EXPECT_EQ(run.err, "");

  run = Cli({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind(kUsage, 0), 0u);
  for (const char* part : {"Exit status", "  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "--check",
                           "--json", "--quiet", "--output DIR", "--again", "SIGTERM", "Mendora_",
                           "QLV.conf", "XDG_CONFIG_HOME", "_recovered"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
  // Stopping is by the POSIX signals here; Windows' console keys and its
  // "/?" are not this platform's.
  const auto windowsOnly = {"Ctrl+Break", "console", "/?", "HKEY_CURRENT_USER"};
  for (const char* part : windowsOnly) EXPECT_EQ(run.out.find(part), std::string::npos) << part;
  run = Cli({"--help"}, "ja_JP.UTF-8");
  EXPECT_EQ(run.status, 0);
  for (const char* part :
       {"--check", "--json", "--quiet", "--output DIR", "--again", "SIGTERM", "SIGHUP", "QLV.conf"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
  for (const char* part : windowsOnly) EXPECT_EQ(run.out.find(part), std::string::npos) << part;
  EXPECT_TRUE(test::RunLogsIn(dir.Path()).empty());
}

}  // namespace
}  // namespace mendora
