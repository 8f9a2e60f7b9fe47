// mendora-cli under a limit on its memory (ulimit -v, RLIMIT_AS) of every
// size, from too small to start to ample, over the samples mendora-samples
// writes (a sound file, a level-1 and a level-2 one), with --check and for
// a repair. A lack of memory is never a verdict on a file: each run either
// gives every file its true outcome (that of a run without a limit) or ends
// with the out-of-memory message and exit status 3, the files it reported
// before that with their true outcome. Never by a signal; a repair leaves no
// partial copy.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Sanitizers.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct LimitedRun {
  bool signalled = false;
  int status = -1;
  std::vector<std::string> lines;  // standard output, "seconds" taken out
  std::string err;
};

// Every line of `text`, with the time a file took (which no two runs share)
// taken out.
std::vector<std::string> Lines(const std::string& text) {
  constexpr std::string_view kSeconds = R"(,"seconds":)";
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (const std::size_t at = line.find(kSeconds); at != std::string::npos) {
      line.erase(at, line.find_first_of(",}", at + kSeconds.size()) - at);
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Runs `program` with `arguments` in `folder` under an address-space limit
// of `limit` bytes (none when 0), its counter file kept in `config`.
LimitedRun RunLimited(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& folder, const fs::path& config, rlim_t limit) {
  TempDir capture;
  const fs::path outPath = capture / "out";
  const fs::path errPath = capture / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    ::setenv("LANG", "C", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::vector<std::string> copies = arguments;
    std::string name = program;
    std::vector<char*> argv = {name.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (limit != 0) {
      const rlimit address{limit, limit};
      if (::setrlimit(RLIMIT_AS, &address) != 0) ::_exit(126);
    }
    ::execv(name.c_str(), argv.data());
    ::_exit(126);
  }
  LimitedRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    run.signalled = WIFSIGNALED(status);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  run.lines = Lines(test::ReadText(outPath));
  run.err = test::ReadText(errPath);
  return run;
}

constexpr rlim_t kKiB = 1024;
constexpr rlim_t kMiB = 1024 * kKiB;

class CliMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef MENDORA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
    const LimitedRun samples = RunLimited(MENDORA_SAMPLES_PATH, {samples_.Path().string()},
                                          samples_.Path(), config_.Path(), 0);
    ASSERT_EQ(samples.status, 0) << samples.err;
    for (const char* name : kFiles) originals_.push_back(test::ReadFileBytes(samples_ / name));
  }

  [[nodiscard]] std::vector<std::string> Arguments(bool check) const {
    std::vector<std::string> arguments = {"--json", "--quiet"};
    if (check) arguments.emplace_back("--check");
    arguments.insert(arguments.end(), std::begin(kFiles), std::end(kFiles));
    return arguments;
  }

  LimitedRun Run(bool check, rlim_t limit) {
    return RunLimited(MENDORA_CLI_PATH, Arguments(check), samples_.Path(), config_.Path(), limit);
  }

  // Back to the samples alone: no copy, no run log.
  void Tidy() {
    for (const std::string& name : samples_.List()) {
      if (std::find(std::begin(kFiles), std::end(kFiles), name) == std::end(kFiles)) {
        fs::remove(samples_ / name);
      }
    }
  }

  // The copies a repair without a limit makes, by name.
  void KeepCopies() {
    for (const std::string& name : samples_.List()) {
      if (name.find("_recovered") != std::string::npos) {
        copies_.emplace_back(name, test::ReadFileBytes(samples_ / name));
      }
    }
  }

  // The samples are as they were; a copy is whole or not there.
  void ExpectNothingHalfDone() {
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
      EXPECT_EQ(test::ReadFileBytes(samples_ / kFiles[i]), originals_[i]) << kFiles[i];
    }
    for (const std::string& name : samples_.List()) {
      if (std::find(std::begin(kFiles), std::end(kFiles), name) != std::end(kFiles) ||
          name.rfind("Mendora_", 0) == 0) {
        continue;
      }
      const auto copy = std::find_if(copies_.begin(), copies_.end(),
                                     [&](const auto& kept) { return kept.first == name; });
      ASSERT_NE(copy, copies_.end()) << "left behind: " << name;
      EXPECT_TRUE(test::ReadFileBytes(samples_ / name) == copy->second) << "partial copy " << name;
    }
  }

  enum class Ended { kNotLoaded, kTrueOutcome, kOutOfMemory };

  // One run under `limit`, judged against `reference`, the run without one.
  // Below some limit the program cannot even be loaded: the kernel ends it
  // with a signal before it runs (until `loaded`: a lower limit got past
  // that), or the dynamic loader with status 127 and its own words.
  Ended Judge(bool check, rlim_t limit, const LimitedRun& reference, bool loaded) {
    SCOPED_TRACE(testing::Message() << (check ? "--check" : "repair") << " under "
                                    << limit / kKiB << " KiB");
    const LimitedRun run = Run(check, limit);
    ExpectNothingHalfDone();
    Tidy();
    if (run.signalled && !loaded) return Ended::kNotLoaded;
    EXPECT_FALSE(run.signalled) << "ended by a signal; standard error: " << run.err;
    if (run.status == 127) return Ended::kNotLoaded;
    if (run.status == reference.status && run.lines == reference.lines) return Ended::kTrueOutcome;
    // Otherwise it ran out of memory, and said so.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(run.err.find("out of memory") != std::string::npos ||
                run.err.find("Out of memory") != std::string::npos)
        << run.err;
    std::size_t file = 0;
    for (const std::string& line : run.lines) {
      if (line.find(R"("type":"file")") != std::string::npos) {
        while (file < reference.lines.size() &&
               reference.lines[file].find(R"("type":"file")") == std::string::npos) {
          ++file;
        }
        if (file >= reference.lines.size()) {
          ADD_FAILURE() << "a file more than the batch has: " << line;
          break;
        }
        EXPECT_EQ(line, reference.lines[file]);
        ++file;
      } else if (line.find(R"("type":"summary")") != std::string::npos) {
        EXPECT_NE(line.find(R"("stopped_by":"failure")"), std::string::npos) << line;
      }
    }
    return Ended::kOutOfMemory;
  }

  // The limits, in three sweeps: up to the first that is enough, a page at a
  // time around it (where the batch's own allocations meet the limit), and
  // on past it, far for a check, where its worker threads (their stacks,
  // their malloc arenas) meet it.
  void Sweep(bool check) {
    const LimitedRun reference = Run(check, 0);
    ASSERT_FALSE(reference.signalled);
    ASSERT_EQ(reference.status, check ? 1 : 0) << reference.err;
    ASSERT_EQ(reference.lines.size(), std::size(kFiles) + 1) << "a line a file, then the summary";
    if (!check) KeepCopies();
    Tidy();

    bool loaded = false;
    rlim_t enough = 0;
    std::size_t outOfMemory = 0;
    for (rlim_t limit = 1 * kMiB; limit <= 256 * kMiB && enough == 0; limit += 256 * kKiB) {
      const Ended ended = Judge(check, limit, reference, loaded);
      if (HasFailure()) return;
      loaded = loaded || ended != Ended::kNotLoaded;
      if (ended == Ended::kTrueOutcome) enough = limit;
    }
    ASSERT_NE(enough, 0u) << "not even 256 MiB was enough";
    const auto sweep = [&](rlim_t from, rlim_t to, rlim_t step) {
      for (rlim_t limit = from; limit <= to; limit += step) {
        outOfMemory += Judge(check, limit, reference, loaded) == Ended::kOutOfMemory ? 1 : 0;
        if (HasFailure()) return;
      }
    };
    // A repair, with a sync for every copy, takes longer than a check: its
    // page-by-page sweep is the narrower.
    const rlim_t around = (check ? 512 : 256) * kKiB;
    sweep(enough - around, enough + around, 4 * kKiB);
    sweep(enough + around, enough + (check ? 24 : 4) * kMiB, 128 * kKiB);
    // The sweep met the lack of memory, not only too little to load.
    EXPECT_GT(outOfMemory, 0u);
  }

  static constexpr const char* kFiles[] = {"sound.zef", "damaged-level1.zef", "damaged-level2.zem"};
  TempDir samples_;
  TempDir config_;
  std::vector<std::vector<std::uint8_t>> originals_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> copies_;
};

TEST_F(CliMemoryTest, CheckUnderAnyLimitGivesTheTrueVerdictsOrRunsOutOfMemory) { Sweep(true); }

TEST_F(CliMemoryTest, RepairUnderAnyLimitGivesTheTrueOutcomesOrRunsOutOfMemory) { Sweep(false); }

}  // namespace
}  // namespace mendora
