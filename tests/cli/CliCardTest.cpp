// mendora-cli as a process, on whole cards: a folder argument, --check that
// writes nothing anywhere, --json read back, a stop by SIGINT, the progress
// line on a terminal, and the exit statuses.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rebuild/Rebuild.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Json = nlohmann::json;

// Where the child's standard output and error go.
enum class Sink { kFile, kPipe, kTerminal };

// A running mendora-cli. Standard output and error go to files, or standard
// output to a pipe the test reads as it comes, or standard error to a
// pseudo-terminal.
class CliProcess {
 public:
  CliProcess(const fs::path& workingDirectory, const std::vector<std::string>& arguments,
             const fs::path& config, Sink out, Sink err, const std::string& language = "C") {
    int pipeFds[2] = {-1, -1};
    if (out == Sink::kPipe) {
      EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
      // One page: the program cannot run far ahead of the test's reading.
      (void)::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    }
    int terminal = -1;
    std::string terminalName;
    if (err == Sink::kTerminal) {
      terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(terminal, 0);
      EXPECT_EQ(::grantpt(terminal), 0);
      EXPECT_EQ(::unlockpt(terminal), 0);
      terminalName = ::ptsname(terminal);
    }
    const std::string outPath = (capture_ / "out").string();
    const std::string errPath = (capture_ / "err").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int outFd = out == Sink::kPipe ? pipeFds[1]
                                           : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = err == Sink::kTerminal
                            ? ::open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                            : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
          ::chdir(workingDirectory.c_str()) != 0) {
        ::_exit(127);
      }
      ::setenv("LANG", language.c_str(), 1);
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_MESSAGES");
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      std::vector<std::string> copies = arguments;
      std::string program = MENDORA_CLI_PATH;
      std::vector<char*> argv = {program.data()};
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    if (out == Sink::kPipe) {
      ::close(pipeFds[1]);
      outFd_ = pipeFds[0];
    }
    terminal_ = terminal;
  }

  ~CliProcess() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (terminal_ >= 0) ::close(terminal_);
  }

  // Reads standard output (a pipe) until it holds `lines` more line ends.
  std::string ReadLines(int lines) {
    std::string text;
    char c;
    while (lines > 0 && ::read(outFd_, &c, 1) == 1) {
      text += c;
      if (c == '\n') --lines;
    }
    return text;
  }
  std::string ReadToEnd() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(outFd_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }
  // What the program wrote to the terminal, once it has ended.
  std::string ReadTerminal() {
    std::string text;
    char buffer[4096];
    pollfd fd{terminal_, POLLIN, 0};
    while (::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0) {
      const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, n);
    }
    return text;
  }

  void Signal(int signal) { ::kill(pid_, signal); }

  // Waits until `signal` is no longer pending: the program has taken it (or
  // has ended).
  void AwaitDelivery(int signal) {
    const unsigned long long bit = 1ull << (signal - 1);
    for (;;) {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      bool pending = false;
      bool ended = !status;
      while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
          pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        }
        if (line.rfind("State:", 0) == 0) {
          const std::size_t state = line.find_first_not_of(" \t", 6);
          ended = state != std::string::npos && (line[state] == 'Z' || line[state] == 'X');
        }
      }
      if (!pending || ended) return;
      ::sched_yield();
    }
  }

  // The raw wait status.
  int Wait() {
    if (status_ == kRunning) ::waitpid(pid_, &status_, 0);
    return status_;
  }
  int ExitStatus() {
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() { return test::ReadText(capture_ / "out"); }
  std::string Err() { return test::ReadText(capture_ / "err"); }

 private:
  static constexpr int kRunning = -1;
  TempDir capture_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int terminal_ = -1;
  int status_ = kRunning;
};

// Every entry under `root` with what a write would change: type, size,
// modification and change times (nanoseconds).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  const auto record = [&](const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    std::ostringstream line;
    line << (st.st_mode & S_IFMT) << ' ' << (st.st_mode & 07777) << ' ' << st.st_size << ' '
         << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' ' << st.st_ctim.tv_sec << '.'
         << st.st_ctim.tv_nsec;
    entries[path.string()] = line.str();
  };
  record(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) record(entry.path());
  return entries;
}

class CliCardTest : public ::testing::Test {
 protected:
  CliCardTest() {
    fs::create_directory(config / "Tarnwick Corporation");
    test::WriteText(config / "Tarnwick Corporation" / "QLV.conf",
                    "[StatisticsInformation]\nMendora_FixedImageCount=3\n");
  }
  std::string Counter() { return test::ReadText(config / "Tarnwick Corporation" / "QLV.conf"); }

  // Runs to the end with standard output and error in files.
  CliProcess& Run(const std::vector<std::string>& arguments, const std::string& language = "C") {
    runs_.push_back(std::make_unique<CliProcess>(dir.Path(), arguments, config.Path(), Sink::kFile,
                                                 Sink::kFile, language));
    runs_.back()->Wait();
    return *runs_.back();
  }

  TempDir dir;
  TempDir config;

 private:
  std::vector<std::unique_ptr<CliProcess>> runs_;
};

const std::string kSummaryRule = "\n-- \n";

// A card: DCIM/100TWICK with a sound file and a damaged one, a hidden folder,
// a file that is not raw; and an empty folder beside it.
TEST_F(CliCardTest, FolderArgument) {
  fs::create_directories(dir / "card/DCIM/100TWICK");
  fs::create_directories(dir / "card/.trash");
  fs::create_directory(dir / "empty");
  test::Sound().WriteTo(dir / "card/DCIM/100TWICK/IMG_0002.ZEF");
  test::DamagedLevel1().WriteTo(dir / "card/DCIM/100TWICK/IMG_0001.ZEF");
  test::DamagedLevel1().WriteTo(dir / "card/.trash/IMG_0000.ZEF");
  test::WriteText(dir / "card/DCIM/100TWICK/notes.txt", "x");

  CliProcess& run = Run({"card", "empty"});
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_EQ(run.Out(),
            "IMG_0001.ZEF\n  : Error: Unable to recover the corrupted file.\n"
            "IMG_0002.ZEF\n  : Skipped. There is no need for the file to be recovered.\n"
            "No ZEF/ZEM files were found in the folder " + (dir / "empty").string() + ".\n" +
                kSummaryRule +
                "Recovered files :    0.\nUnrecoverable files :    1.\nUncorrupted files :    1.\n"
                "The recovery process has been completed.\n");
  EXPECT_EQ(run.Err(), "");
  // The run log is in the folder given first, naming the files found.
  const auto logs = test::RunLogsIn(dir / "card");
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = test::ReadText(logs[0]);
  EXPECT_NE(log.find((dir / "card/DCIM/100TWICK/IMG_0001.ZEF").string() + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find("IMG_0000"), std::string::npos) << "hidden folders are not entered";

  CliProcess& japanese = Run({"empty"}, "ja_JP.UTF-8");
  EXPECT_EQ(japanese.ExitStatus(), 0);
  EXPECT_EQ(japanese.Out().substr(0, japanese.Out().find('\n') + 1),
            "フォルダー " + (dir / "empty").string() + " にZEF/ZEMファイルが見つかりませんでした。\n");
  EXPECT_TRUE(test::RunLogsIn(dir / "empty").empty()) << "nothing to log";
}

// A write-protected card repaired into a folder elsewhere: the card is not
// changed at all, the copies mirror its folders, the run log is with them.
TEST_F(CliCardTest, WriteProtectedCardIntoAnOutputFolder) {
  // Where permissions lock nothing (root), the card is not written all the
  // same, which the snapshot shows.
  const bool locked = test::PermissionsLockFiles();
  test::ZefRecipe repairable;
  repairable.preview = test::SmallPreview(320, 240);
  fs::create_directories(dir / "card/DCIM/100TWICK");
  test::WriteFileBytes(dir / "card/DCIM/100TWICK/IMG_0001.ZEF", test::BuildZef(repairable).bytes);
  test::Sound().WriteTo(dir / "card/DCIM/100TWICK/IMG_0002.ZEF");
  for (const char* folder : {"card/DCIM/100TWICK", "card/DCIM", "card"}) {
    if (locked) fs::permissions(dir / folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const auto card = Snapshot(dir / "card");

  if (locked) {
    CliProcess& beside = Run({"card"});
    EXPECT_EQ(beside.ExitStatus(), 3) << "no run log on a write-protected card";
    EXPECT_EQ(beside.Out(), "Unable to open the file in the corresponding drive.\n"
                            "The recovery process has been completed.\n");
  }

  CliProcess& run = Run({"--output", "rescued", "card"});
  const auto cardAfter = Snapshot(dir / "card");
  for (const char* folder : {"card/DCIM/100TWICK", "card/DCIM", "card"}) {
    if (locked) fs::permissions(dir / folder, fs::perms::owner_all);
  }
  EXPECT_EQ(run.ExitStatus(), 0);
  EXPECT_EQ(run.Out(),
            "IMG_0001.ZEF\n  : Recovered. [IMG_0001_recovered.ZEF]\n"
            "IMG_0002.ZEF\n  : Skipped. There is no need for the file to be recovered.\n" +
                kSummaryRule +
                "Recovered files :    1.\nUnrecoverable files :    0.\nUncorrupted files :    1.\n"
                "The recovery process has been completed.\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "rescued/DCIM/100TWICK/IMG_0001_recovered.ZEF"));
  const auto logs = test::RunLogsIn(dir / "rescued");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(test::ReadText(logs[0]).find(
                (dir / "rescued/DCIM/100TWICK/IMG_0001_recovered.ZEF").string() + "\r\n"),
            std::string::npos);
  EXPECT_EQ(cardAfter, card) << "the card is only read";
  EXPECT_EQ(Counter(), "[StatisticsInformation]\nMendora_FixedImageCount=4\n");
}

// The folders of the copies mirror only the folders that got one: a file
// whose repair fails leaves no empty folder under --output, while a folder
// that was there before, or that another copy went into, stays.
TEST_F(CliCardTest, OutputFolderGetsNoFolderWithoutACopy) {
  test::ZefRecipe repairable;
  repairable.preview = test::SmallPreview(320, 240);
  fs::create_directories(dir / "card/DCIM/100TWICK");
  fs::create_directories(dir / "card/DCIM/101TWICK");
  fs::create_directories(dir / "card/MISC/A");
  fs::create_directories(dir / "rescued/MISC/A");
  test::WriteFileBytes(dir / "card/DCIM/100TWICK/IMG_0001.ZEF", test::BuildZef(repairable).bytes);
  test::DamagedLevel1().WriteTo(dir / "card/DCIM/100TWICK/IMG_0002.ZEF");
  test::DamagedLevel1().WriteTo(dir / "card/DCIM/101TWICK/IMG_0003.ZEF");  // no layout found
  test::DamagedLevel1().WriteTo(dir / "card/MISC/A/IMG_0004.ZEF");

  CliProcess& run = Run({"--output", "rescued", "card"});
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_TRUE(fs::is_regular_file(dir / "rescued/DCIM/100TWICK/IMG_0001_recovered.ZEF"));
  EXPECT_FALSE(fs::exists(dir / "rescued/DCIM/101TWICK")) << "made for a copy that failed";
  EXPECT_TRUE(fs::is_directory(dir / "rescued/MISC/A")) << "there before the run";
  EXPECT_EQ(test::RunLogsIn(dir / "rescued").size(), 1u);
}

// A second run over a card repairs nothing twice (JSON outcome
// "already-recovered", the copy found as "output", the counter unchanged,
// no row for the copy itself); --again repairs into the next free name.
TEST_F(CliCardTest, SecondRunRepairsNothingTwice) {
  test::ZefRecipe repairable;
  repairable.preview = test::SmallPreview(320, 240);
  fs::create_directories(dir / "card/DCIM");
  test::WriteFileBytes(dir / "card/DCIM/IMG_0001.ZEF", test::BuildZef(repairable).bytes);
  EXPECT_EQ(Run({"card"}).ExitStatus(), 0);
  const std::string copy = (dir / "card/DCIM/IMG_0001_recovered.ZEF").string();
  ASSERT_TRUE(fs::exists(copy));
  const std::string counter = Counter();

  CliProcess& second = Run({"card"});
  EXPECT_EQ(second.ExitStatus(), 0);
  EXPECT_EQ(second.Out(),
            "IMG_0001.ZEF\n  : Skipped. Already recovered as IMG_0001_recovered.ZEF.\n" +
                kSummaryRule +
                "Recovered files :    0.\nUnrecoverable files :    0.\nUncorrupted files :    1.\n"
                "The recovery process has been completed.\n");
  CliProcess& japanese = Run({"card"}, "ja_JP.UTF-8");
  EXPECT_EQ(japanese.Out().substr(0, japanese.Out().find(kSummaryRule)),
            "IMG_0001.ZEF\n  : スキップ: IMG_0001_recovered.ZEF として修復済みです。\n");
  CliProcess& json = Run({"--json", "card/DCIM/IMG_0001.ZEF"});
  EXPECT_EQ(json.ExitStatus(), 0);
  const Json object = Json::parse(json.Out().substr(0, json.Out().find('\n')));
  EXPECT_EQ(object["outcome"], "already-recovered");
  EXPECT_EQ(object["message"], 151);
  EXPECT_EQ(object["output"], copy);
  EXPECT_EQ(object["logged_code"], nullptr);
  EXPECT_EQ(Counter(), counter) << "nothing recovered now";

  CliProcess& again = Run({"--again", "card"});
  EXPECT_EQ(again.ExitStatus(), 0);
  EXPECT_EQ(again.Out().substr(0, again.Out().find(kSummaryRule)),
            "IMG_0001.ZEF\n  : Recovered. [IMG_0001_recovered(1).ZEF]\n");
  EXPECT_TRUE(fs::exists(dir / "card/DCIM/IMG_0001_recovered(1).ZEF"));
  EXPECT_NE(Counter(), counter);
}

// --check: verdicts and findings, and nothing created or changed anywhere:
// not in the folders, not in the counter's folder.
TEST_F(CliCardTest, CheckWritesNothingAnywhere) {
  fs::create_directories(dir / "card/sub");
  test::WriteFileBytes(dir / "card/sound.zef", test::BuildSoundZef().bytes);
  test::ZefRecipe damaged;
  damaged.preview = test::SmallPreview();
  test::WriteFileBytes(dir / "card/damaged.zef", test::BuildZef(damaged).bytes);
  const test::ZefFile sound = test::BuildSoundZef();
  test::WriteFileBytes(dir / "card/sub/cut.zef",
                       std::vector<std::uint8_t>(sound.bytes.begin(),
                                                 sound.bytes.begin() + sound.rawDataOffset + 10));
  test::WriteText(dir / "card/notes.txt", "x");
  test::WriteText(dir / "card/sub/text.zef", "not a TIFF file");
  const auto before = Snapshot(dir.Path());
  const auto configBefore = Snapshot(config.Path());

  CliProcess& run = Run({"--check", "card"});
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_EQ(run.Out(),
            "damaged.zef\n  : Damaged. A level-1 repair is needed.\n"
            "sound.zef\n  : Sound. No repair is needed.\n"
            "cut.zef\n  : The directories are in order, but the file is damaged:\n"
            "    - Past the end of the file: strip 0 of the SubIFD.\n"
            "text.zef\n  : Skipped. Unable to open the ZEF/ZEM file.\n" +
                kSummaryRule +
                "Sound files :    1.\nFiles that need a repair :    1.\n"
                "Damaged or unreadable files :    2.\nThe check has been completed.\n");
  EXPECT_EQ(run.Err(), "");
  CliProcess& json = Run({"--check", "--json", "card"});
  EXPECT_EQ(json.ExitStatus(), 1);
  CliProcess& japanese = Run({"--check", "card/sound.zef"}, "ja_JP.UTF-8");
  EXPECT_EQ(japanese.ExitStatus(), 0);
  EXPECT_EQ(japanese.Out(),
            "sound.zef\n  : 正常: 修復の必要はありません。\n" + kSummaryRule +
                "正常なファイルの数\t\t\t   1\n修復が必要なファイルの数\t\t   0\n"
                "破損・読み取り不可のファイルの数\t   0\n診断を完了しました。\n");

  EXPECT_EQ(Snapshot(dir.Path()), before);
  EXPECT_EQ(Snapshot(config.Path()), configBefore);
}

// --json: one object per file as it ends, then the summary; nothing else on
// standard output. Read back with nlohmann-json.
TEST_F(CliCardTest, JsonIsReadBack) {
  test::ZefRecipe repairable;
  repairable.preview = test::SmallPreview(320, 240);
  test::WriteFileBytes(dir / "a.zef", test::BuildZef(repairable).bytes);
  test::DamagedLevel1().WriteTo(dir / "b.zef");  // the repair finds no layout
  test::WriteText(dir / "c.txt", "x");
  test::WriteText(dir / "d.zef", "not a TIFF file");
  fs::create_directory(dir / "e");

  CliProcess& run = Run({"--json", "a.zef", "b.zef", "c.txt", "d.zef", "e"});
  EXPECT_EQ(run.ExitStatus(), 1);
  std::vector<Json> objects;
  std::istringstream lines(run.Out());
  for (std::string line; std::getline(lines, line);) objects.push_back(Json::parse(line));
  ASSERT_EQ(objects.size(), 6u);

  const struct {
    const char* path;
    const char* outcome;
    int message;
    Json loggedCode;
    Json reason;
  } files[] = {
      {"a.zef", "recovered", 103, nullptr, nullptr},
      {"b.zef", "unrecoverable", 105, "30000001", "IFD0 has no PrintIM entry"},
      {"c.txt", "not-raw", 107, nullptr, "the name does not end in .zef or .zem"},
      {"d.zef", "cannot-open", 106, nullptr,
       "the file does not begin with \"II\": it is not a little-endian TIFF file"},
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].path);
    const Json& o = objects[i];
    EXPECT_EQ(o["type"], "file");
    EXPECT_EQ(o["index"], i);
    EXPECT_EQ(o["path"], (dir / files[i].path).string());
    EXPECT_EQ(o["outcome"], files[i].outcome);
    EXPECT_EQ(o["message"], files[i].message);
    EXPECT_EQ(o["logged_code"], files[i].loggedCode);
    EXPECT_EQ(o["reason"], files[i].reason);
    EXPECT_EQ(o["bytes"], fs::file_size(dir / files[i].path));
    EXPECT_GE(o["seconds"].get<double>(), 0.0);
    EXPECT_FALSE(o.contains("findings"));
  }
  EXPECT_EQ(objects[0]["text"], "Recovered. [a_recovered.zef]");
  EXPECT_EQ(objects[0]["output"], (dir / "a_recovered.zef").string());
  EXPECT_TRUE(fs::exists(dir / "a_recovered.zef"));
  EXPECT_EQ(objects[1]["output"], nullptr);
  EXPECT_EQ(objects[4], (Json{{"type", "note"},
                              {"kind", "no-raw-files"},
                              {"path", (dir / "e").string()},
                              {"message", 114},
                              {"text", "No ZEF/ZEM files were found in the folder " +
                                           (dir / "e").string() + "."},
                              {"reason", nullptr}}));
  EXPECT_EQ(objects[5], (Json{{"type", "summary"},
                              {"mode", "repair"},
                              {"files", 4},
                              {"recovered", 1},
                              {"unrecoverable", 2},
                              {"uncorrupted", 0},
                              {"unreadable_folders", 0},
                              {"stopped", false},
                              {"stopped_by", nullptr},
                              {"message", 109},
                              {"text", "The recovery process has been completed."},
                              {"exit_status", 1}}));
  EXPECT_EQ(Counter(), "[StatisticsInformation]\nMendora_FixedImageCount=4\n");
}

TEST_F(CliCardTest, JsonOfACheckCarriesFindings) {
  const test::ZefFile sound = test::BuildSoundZef();
  test::WriteFileBytes(dir / "cut.zef", std::vector<std::uint8_t>(
                                            sound.bytes.begin(), sound.bytes.begin() + sound.rawDataOffset + 10));
  test::WriteFileBytes(dir / "sound.zef", sound.bytes);
  CliProcess& run = Run({"--check", "--json", "cut.zef", "sound.zef"});
  EXPECT_EQ(run.ExitStatus(), 1);
  std::vector<Json> objects;
  std::istringstream lines(run.Out());
  for (std::string line; std::getline(lines, line);) objects.push_back(Json::parse(line));
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]["outcome"], "damaged");
  EXPECT_EQ(objects[0]["message"], 120);
  EXPECT_EQ(objects[0]["findings"],
            Json::parse(R"([{"kind":"past-end","where":"strip 0 of the SubIFD",
                             "text":"Past the end of the file: strip 0 of the SubIFD."}])"));
  EXPECT_EQ(objects[0]["reason"], "Past the end of the file: strip 0 of the SubIFD.");
  EXPECT_EQ(objects[1]["outcome"], "sound");
  EXPECT_EQ(objects[1]["findings"], Json::array());
  EXPECT_EQ(objects[2]["mode"], "check");
  EXPECT_EQ(objects[2]["sound"], 1);
  EXPECT_EQ(objects[2]["damaged"], 1);
  EXPECT_EQ(objects[2]["message"], 125);
  EXPECT_EQ(objects[2]["exit_status"], 1);
}

// A file in the damaged order whose IFD1 lies past its end, its SubIFD
// pointer landing on other data (11 entries of tag 0 whose values lie past
// the end): --check calls it out of order, as the repair finds it, and lists
// each finding once, in the lines and in --json alike.
TEST_F(CliCardTest, CheckAgreesWithTheRepairOnTheDirectoryOrder) {
  test::ZefRecipe recipe;
  recipe.ifd1Damage = test::Ifd1Damage::kPastEnd;
  test::ZefFile file = test::BuildZef(recipe);
  const std::vector<test::Entry> garbage(11, test::Entry{0, test::kLong, 100, 0xFFFFFF00u});
  const std::vector<std::uint8_t> directory = test::TiffBuilder().Ifd(0, garbage).Build();
  std::copy(directory.begin(), directory.begin() + test::IfdSize(11),
            file.bytes.begin() + file.subIfdOffset);
  test::WriteFileBytes(dir / "a.zef", file.bytes);

  CliProcess& check = Run({"--check", "a.zef"});
  EXPECT_EQ(check.ExitStatus(), 1);
  EXPECT_EQ(check.Out(),
            "a.zef\n  : The directories are out of order, and the file is damaged:\n"
            "    - Past the end of the file: the value of tag 0 in the SubIFD.\n"
            "    - Past the end of the file: IFD1.\n" +
                kSummaryRule +
                "Sound files :    0.\nFiles that need a repair :    0.\n"
                "Damaged or unreadable files :    1.\nThe check has been completed.\n");
  CliProcess& json = Run({"--check", "--json", "a.zef"});
  const Json object = Json::parse(json.Out().substr(0, json.Out().find('\n')));
  EXPECT_EQ(object["message"], 148);
  EXPECT_EQ(object["findings"].size(), 2u);

  CliProcess& repair = Run({"a.zef"});
  EXPECT_EQ(repair.ExitStatus(), 1);
  EXPECT_EQ(repair.Out().substr(0, repair.Out().find(kSummaryRule)),
            "a.zef\n  : Error: Unable to recover the corrupted file.\n");
  EXPECT_FALSE(fs::exists(dir / "a_recovered.zef"));
}

// `escaped` with every %XX turned back into its byte.
std::string PercentDecoded(const std::string& escaped) {
  std::string bytes;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%' && i + 2 < escaped.size()) {
      bytes += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += escaped[i];
    }
  }
  return bytes;
}

// A Linux name may hold any bytes. The lines for people and --json show it
// by the same rule (each maximal ill-formed subsequence of UTF-8 is one
// U+FFFD); JSON adds "path_bytes" for a name that is not UTF-8, and only
// then, so no two names give the same entry.
TEST_F(CliCardTest, NamesThatAreNotUtf8ReadTheSameInTextAndJson) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string name;  // as the file system holds it
    std::string shown;  // in the lines and in JSON
  } names[] = {
      {"1 cut \xE5\x86.zef", "1 cut " + r + ".zef"},
      {"2 lone \x80.zef", "2 lone " + r + ".zef"},
      {"3 overlong \xC0\xAF.zef", "3 overlong " + r + r + ".zef"},
      {"4 surrogate \xED\xA0\x80.zef", "4 surrogate " + r + r + r + ".zef"},
      {"5 写真.zef", "5 写真.zef"},
      {"6 twin \xEF\xBF\xBD.zef", "6 twin " + r + ".zef"},
      {"6 twin \xFE.zef", "6 twin " + r + ".zef"},
      {"6 twin \xFF.zef", "6 twin " + r + ".zef"},
  };
  fs::create_directory(dir / "card");
  for (const auto& n : names) test::WriteText(dir / "card" / n.name, "not a TIFF file");

  CliProcess& text = Run({"--check", "card"});
  EXPECT_EQ(text.ExitStatus(), 1);
  std::vector<std::string> shown;  // each file's first line: its name
  std::istringstream lines(text.Out());
  for (std::string line, last; std::getline(lines, line); last = line) {
    if (line.rfind("  : ", 0) == 0) shown.push_back(last);
  }
  CliProcess& json = Run({"--check", "--json", "card"});
  EXPECT_EQ(json.ExitStatus(), 1);
  std::vector<Json> files;
  std::istringstream objects(json.Out());
  for (std::string line; std::getline(objects, line);) {
    Json o = Json::parse(line);
    if (o["type"] == "file") files.push_back(std::move(o));
  }
  ASSERT_EQ(shown.size(), std::size(names));
  ASSERT_EQ(files.size(), std::size(names));
  // The walk takes names in byte order: the table's.
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i].shown);
    const std::string folder = (dir / "card").string() + "/";
    EXPECT_EQ(shown[i], names[i].shown);
    EXPECT_EQ(files[i]["path"], folder + names[i].shown);
    if (names[i].name == names[i].shown) {
      EXPECT_FALSE(files[i].contains("path_bytes"));
    } else {
      ASSERT_TRUE(files[i].contains("path_bytes"));
      EXPECT_EQ(PercentDecoded(files[i]["path_bytes"]), folder + names[i].name);
    }
    // Two entries alike but for their place and time would be two names
    // that JSON cannot tell apart.
    files[i].erase("index");
    files[i].erase("seconds");
    for (std::size_t k = 0; k < i; ++k) EXPECT_NE(files[i], files[k]) << names[k].shown;
  }
}

// Enough files that the program cannot finish before the test reads its
// output (a one-page pipe): names of 240 characters.
std::vector<std::string> ManySoundFiles(const fs::path& folder, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    names.push_back(std::string(236, 'x') + number + ".zef");
    test::Sound().WriteTo(folder / names.back());
  }
  return names;
}

// The first SIGINT, SIGTERM or SIGHUP (the terminal closed) ends the batch
// after the file in hand: the notice on standard error, then the summary and
// message 113 follow, the status is 4, and the log holds what was done.
TEST_F(CliCardTest, AStopSignalStopsAfterTheFileInHand) {
  fs::create_directory(dir / "card");
  const std::vector<std::string> names = ManySoundFiles(dir / "card", 400);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    for (const fs::path& log : test::RunLogsIn(dir / "card")) fs::remove(log);
    CliProcess run(dir.Path(), {"card"}, config.Path(), Sink::kPipe, Sink::kFile);
    const std::string first = run.ReadLines(2);
    EXPECT_EQ(first, names[0] + "\n  : Skipped. There is no need for the file to be recovered.\n");
    run.Signal(signal);
    const std::string rest = run.ReadToEnd();
    EXPECT_EQ(run.ExitStatus(), 4);
    EXPECT_EQ(run.Err(), "Stopping after the file in hand. Interrupt once more to end at once.\n");

    const std::string ending = "\nThe recovery process was stopped.\n";
    ASSERT_GE(rest.size(), ending.size());
    EXPECT_EQ(rest.substr(rest.size() - ending.size()), ending);
    std::size_t done = 1;
    for (std::size_t at = 0; (at = rest.find("\n  : ", at)) != std::string::npos; ++at) ++done;
    EXPECT_LT(done, names.size()) << "stopped before the end";
    char uncorrupted[16];
    std::snprintf(uncorrupted, sizeof uncorrupted, "% 4d", static_cast<int>(done));
    EXPECT_NE(rest.find(kSummaryRule + "Recovered files :    0.\nUnrecoverable files :    0.\n"
                                       "Uncorrupted files : " + uncorrupted + ".\n"),
              std::string::npos)
        << rest;
    // The log holds exactly the files done.
    const auto logs = test::RunLogsIn(dir / "card");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = test::ReadText(logs[0]);
    std::size_t blocks = 0;
    for (std::size_t at = 0; (at = log.find("Checked. Clear.", at)) != std::string::npos; ++at) {
      ++blocks;
    }
    EXPECT_EQ(blocks, done);
  }
}

// A second stop signal ends the program at once, by the signal itself.
TEST_F(CliCardTest, ASecondStopSignalEndsAtOnce) {
  fs::create_directory(dir / "card");
  (void)ManySoundFiles(dir / "card", 400);
  for (const int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    CliProcess run(dir.Path(), {"--json", "card"}, config.Path(), Sink::kPipe, Sink::kFile);
    (void)run.ReadLines(1);
    run.Signal(signal);
    run.AwaitDelivery(signal);
    run.Signal(signal);
    const int status = run.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

// The progress line goes to standard error when it is a terminal, and never
// with --quiet or into a file.
TEST_F(CliCardTest, ProgressLineOnATerminalOnly) {
  test::Sound().WriteTo(dir / "a.zef");
  test::Sound().WriteTo(dir / "b.zef");
  {
    CliProcess run(dir.Path(), {"a.zef", "b.zef"}, config.Path(), Sink::kFile, Sink::kTerminal);
    EXPECT_EQ(run.ExitStatus(), 0);
    const std::string terminal = run.ReadTerminal();
    EXPECT_NE(terminal.find("\rFile 1 of 2, 0 B of 8.2 kB, --, --:-- left\x1b[K"), std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find("\rFile 2 of 2, "), std::string::npos) << terminal;
    EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\x1b[K") << "cleared at the end";
    EXPECT_EQ(run.Out().substr(0, 6), "a.zef\n") << "no progress in the lines";
  }
  {
    CliProcess run(dir.Path(), {"--quiet", "a.zef"}, config.Path(), Sink::kFile, Sink::kTerminal);
    EXPECT_EQ(run.ExitStatus(), 0);
    EXPECT_EQ(run.ReadTerminal(), "");
  }
  CliProcess& file = Run({"a.zef"});
  EXPECT_EQ(file.Err(), "");
}

// Two mendora-cli over one folder at once, as two windows or two scripts
// might run them: each file is repaired, by one batch or by both (the later
// copy into the next free name), or found repaired already by the other.
// Nothing is lost or overwritten, no batch stops, and every copy a batch
// names is a sound repair of its own file.
TEST_F(CliCardTest, TwoBatchesOnOneFolderAtOnce) {
  constexpr int kFiles = 16;
  fs::create_directory(dir / "card");
  std::map<std::string, std::vector<std::uint8_t>> repairs;  // by source name
  for (int i = 0; i < kFiles; ++i) {
    test::ZefRecipe recipe;
    recipe.preview = test::SmallPreview(320, 240);
    recipe.dateTime = "2026:12:15 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    if (i % 2 == 1) recipe.ifd1Damage = test::Ifd1Damage::kGarbage;
    const std::string name = "IMG_00" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZEF";
    const std::vector<std::uint8_t> bytes = test::BuildZef(recipe).bytes;
    test::WriteFileBytes(dir / "card" / name, bytes);
    TempDir alone;
    test::WriteFileBytes(alone / "a.zef", bytes);
    const RebuildResult made = i % 2 == 0 ? RebuildLevel1(alone / "b.zef", alone / "a.zef", nullptr)
                                          : RebuildLevel2(alone / "b.zef", alone / "a.zef", nullptr);
    ASSERT_EQ(made.code, ResultCode::kSuccess) << made.reason;
    repairs[name] = test::ReadFileBytes(alone / "b.zef");
  }

  std::vector<std::unique_ptr<CliProcess>> batches;
  for (int i = 0; i < 2; ++i) {
    batches.push_back(std::make_unique<CliProcess>(dir.Path(), std::vector<std::string>{"--json", "card"},
                                                   config.Path(), Sink::kFile, Sink::kFile));
  }
  std::map<std::string, std::vector<std::string>> recovered;  // copies written, by source name
  int recoveredCount = 0;
  for (const auto& batch : batches) {
    EXPECT_EQ(batch->ExitStatus(), 0) << batch->Out() << batch->Err();
    std::istringstream lines(batch->Out());
    int files = 0;
    for (std::string line; std::getline(lines, line);) {
      const Json o = Json::parse(line);
      if (o["type"] != "file") continue;
      ++files;
      const std::string source = fs::path(o["path"].get<std::string>()).filename().string();
      SCOPED_TRACE(line);
      ASSERT_TRUE(o["outcome"] == "recovered" || o["outcome"] == "already-recovered");
      const fs::path copy = o["output"].get<std::string>();
      EXPECT_EQ(copy.parent_path(), dir / "card");
      EXPECT_EQ(test::ReadFileBytes(copy), repairs.at(source));
      if (o["outcome"] == "recovered") {
        recovered[source].push_back(copy.filename().string());
        ++recoveredCount;
      }
    }
    EXPECT_EQ(files, kFiles);
  }
  // Every copy on the card is one a batch reports it wrote, each written once.
  std::map<std::string, std::vector<std::string>> onCard;
  for (const auto& entry : fs::directory_iterator(dir / "card")) {
    const std::string name = entry.path().filename().string();
    const std::size_t mark = name.find("_recovered");
    if (mark == std::string::npos) continue;
    onCard[name.substr(0, mark) + ".ZEF"].push_back(name);
  }
  for (auto& [source, copies] : recovered) std::sort(copies.begin(), copies.end());
  for (auto& [source, copies] : onCard) std::sort(copies.begin(), copies.end());
  EXPECT_EQ(onCard, recovered);
  EXPECT_EQ(recovered.size(), static_cast<std::size_t>(kFiles)) << "each file has its copy";
  EXPECT_EQ(Counter(), "[StatisticsInformation]\nMendora_FixedImageCount=" +
                           std::to_string(3 + recoveredCount) + "\n");
}

TEST_F(CliCardTest, ExitStatuses) {
  test::Sound().WriteTo(dir / "sound.zef");
  test::WriteFileBytes(dir / "sound2.zef", test::BuildSoundZef().bytes);
  test::DamagedLevel1().WriteTo(dir / "damaged.zef");
  test::WriteText(dir / "notes.txt", "x");
  test::WriteText(dir / "text.zef", "x");
  test::BlockRunLogs(dir / "locked");
  test::Sound().WriteTo(dir / "locked" / "a.zef");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } rows[] = {
      {{"sound.zef", "notes.txt"}, 0},
      {{"text.zef"}, 1},
      {{"damaged.zef"}, 1},
      {{(dir / "locked/a.zef").string(), "sound.zef"}, 3},
      {{(dir / "missing/a.zef").string(), "sound.zef"}, 1},
      {{}, 2},
      {{"--bogus", "sound.zef"}, 2},
      {{"--check", "sound2.zef", "notes.txt"}, 0},
      {{"--check", "sound.zef"}, 0},  // names no JPEG: nothing to decode
      {{"--check", "damaged.zef"}, 1},
      {{"--check", "text.zef"}, 1},
      {{"--check", "--json", "--quiet", "--", "sound2.zef"}, 0},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Run(row.arguments).ExitStatus(), row.status) << testing::PrintToString(row.arguments);
  }
}

}  // namespace
}  // namespace mendora
