#pragma once
// Shared pieces of the batch tests: an observer that records what the batch
// reports, a rebuild that returns scripted result codes, the candidate
// files the probe sorts into each verdict, and an inbox that stands for a
// front end's thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/BatchObserver.h"
#include "io/PathRules.h"
#include "tests/support/ResultCodePrinting.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora::test {

// Records every event as one line, and keeps the text a window shows for
// the batch: cleared when it starts, each file's lines and each note as they
// come, message 110 alone when the run log fails, then the summary.
class FakeView : public BatchObserver {
 public:
  void BatchStarted(const BatchStart& start) override {
    calls.push_back("started:" + std::to_string(start.files.size()) + ":" +
                    std::to_string(start.totalBytes));
    output.clear();
    startLog = start.runLog;
  }
  void FolderNoted(const FolderNote& note) override {
    calls.push_back("note:" + note.text);
    output += note.text + "\n";
  }
  void FileStarted(std::size_t index, const std::filesystem::path& path,
                   std::uint64_t) override {
    calls.push_back("file:" + std::to_string(index) + ":" + PathText(path.filename()));
  }
  // Progress is kept apart from `calls` (how often it comes depends on the
  // clock), with the number of calls before it.
  void FileProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override {
    progress.push_back({index, done, total, calls.size()});
  }
  void FileEnded(const FileReport& report) override {
    calls.push_back("ended:" + std::to_string(report.index) + ":" +
                    std::to_string(static_cast<int>(report.message)));
    output += report.lines;
    reports.push_back(report);
    if (onFileEnded) onFileEnded(report);
  }
  void RunLogFailed(const std::string& text) override {
    calls.push_back("logfail:" + text);
    output = text;
  }
  void BatchFailed(const std::string& text) override { calls.push_back("failed:" + text); }
  void BatchEnded(const BatchEnd& end) override {
    calls.push_back("end:" + std::to_string(static_cast<int>(end.completion)) + ":" +
                    end.completionText);
    output += end.summary;
    summary = end.summary;
    ended = end.outcome;
    endLog = end.runLog;
    summarized = end.summarized;
  }

  [[nodiscard]] int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<std::string> calls;
  std::string output;
  std::string summary;
  std::vector<FileReport> reports;
  struct Progress {
    std::size_t index;
    std::uint64_t done, total;
    std::size_t after;  // calls recorded before it
    bool operator==(const Progress&) const = default;
  };
  std::vector<Progress> progress;
  BatchOutcome ended;
  std::filesystem::path startLog, endLog;
  bool summarized = false;
  std::function<void(const FileReport&)> onFileEnded;
};

// A rebuild that returns the code scripted for the source's file name
// (`fallback` otherwise) and, on success, creates the output as a real
// rebuild would, so that the next name chosen in the folder moves on.
class ScriptedRebuilder : public Rebuilder {
 public:
  struct Call {
    RecoveryLevel level;
    std::filesystem::path output;
    std::filesystem::path source;
  };

  [[nodiscard]] RebuildResult Rebuild(RecoveryLevel level, const OutputName& output,
                                      RepairSource source, RebuildProgress* progress) override {
    calls.push_back({level, output.path, source.path});
    if (onRebuild) onRebuild();
    if (onCopy) onCopy(progress);
    const auto it = codes.find(PathText(source.path.filename()));
    const ResultCode code = it == codes.end() ? fallback : it->second;
    if (code == ResultCode::kSuccess) {
      std::ofstream(output.path, std::ios::binary) << "repaired";
      return {code, {}, false, output.path};
    }
    // A failure names its reason, as every failed rebuild does.
    return {code, failure, failAtDestination};
  }

  // The reason of every scripted failure.
  static constexpr std::string_view kScriptedFailure = "the scripted rebuild failed";

  // The reason every failure gives (it must outlive the rebuild's result).
  std::string_view failure = kScriptedFailure;

  std::map<std::string, ResultCode> codes;
  ResultCode fallback = ResultCode::kSuccess;
  // Every failure is the output's (a full or read-only disk), not the source's.
  bool failAtDestination = false;
  std::function<void()> onRebuild;
  // Runs where a real repair copies, with the progress it was given.
  std::function<void(RebuildProgress*)> onCopy;
  std::vector<Call> calls;
};

// IFD0 at 8 naming a SubIFD and an Exif IFD, IFD1 at 0x800.
inline TiffBuilder Candidate(std::uint32_t subIfd, std::uint32_t exif,
                             std::initializer_list<std::uint8_t> ifd1Bytes,
                             std::uint32_t ifd1 = 0x800) {
  TiffBuilder b;
  b.Ifd(8, {{256, kLong, 1, 4000}, {330, kLong, 1, subIfd}, {34665, kLong, 1, exif}}, ifd1);
  b.Bytes(0x800, ifd1Bytes);
  return b.MinSize(0x1000);
}
// Damaged order (SubIFD before Exif), IFD1 of the level-1 shape.
inline TiffBuilder DamagedLevel1() {
  return Candidate(0x900, 0xA00, {0x10, 0, 0xFE, 0, 4, 0, 1, 0});
}
// Damaged order, IFD1 of another shape.
inline TiffBuilder DamagedLevel2() {
  return Candidate(0x900, 0xA00, {0x11, 0, 0xFE, 0, 4, 0, 1, 0});
}
// Sound order: the Exif IFD first.
inline TiffBuilder Sound() { return Candidate(0xA00, 0x900, {0x10, 0, 0xFE, 0, 4, 0, 1, 0}); }
// Damaged order, IFD1 offset past the end of the file.
inline TiffBuilder Ifd1PastTheEnd() {
  return Candidate(0x900, 0xA00, {}, 0x100000);
}

// Local time is UTC while the object lives, so time stamps are predictable.
class UtcTimeZone {
 public:
  UtcTimeZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, hadValue_ = true;
    SetEnvironment("TZ", "UTC0");
    ResetTimeZone();
  }
  ~UtcTimeZone() {
    SetEnvironment("TZ", hadValue_ ? saved_.c_str() : nullptr);
    ResetTimeZone();
  }

 private:
  std::string saved_;
  bool hadValue_ = false;
};

// 2024-01-02 03:04:05 UTC.
inline constexpr std::time_t kStartTime = 1704164645;

// A clock that starts at kStartTime and moves one second per reading.
inline std::function<std::time_t()> SteppingClock(std::time_t* now) {
  *now = kStartTime;
  return [now] { return (*now)++; };
}

// The run logs in `folder` (files only: see BlockRunLogs).
inline std::vector<std::filesystem::path> RunLogsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = PathText(entry.path().filename());
    if (name.rfind("Mendora_", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".log") == 0) {
      logs.push_back(entry.path());
    }
  }
  return logs;
}

// Makes a run log impossible to create in `folder` (made if needed) for the
// batches that start within `span` from now, or in the two minutes from
// kStartTime: a folder
// stands under each name such a batch would give its log (its start in
// local time), and a log is never created in place of a folder.
inline void BlockRunLogs(const std::filesystem::path& folder,
                         std::chrono::seconds span = std::chrono::minutes(10)) {
  std::filesystem::create_directories(folder);
  const auto block = [&](std::time_t when) {
    char name[64];
    if (std::strftime(name, sizeof name, "Mendora_%Y%m%d%H%M%S.log", std::localtime(&when)) > 0) {
      std::filesystem::create_directories(folder / name);
    }
  };
  const std::time_t now = std::time(nullptr);
  for (std::time_t when = now - 2; when <= now + span.count(); ++when) block(when);
  // The test clocks start at kStartTime and step a second per reading.
  for (std::time_t when = kStartTime; when <= kStartTime + 120; ++when) block(when);
}

// A rebuild that holds each call until the test lets it go, so a test can
// look at a batch while a file is in hand. Thread-safe: the rebuild runs on
// a worker thread.
class GateRebuilder final : public Rebuilder {
 public:
  [[nodiscard]] RebuildResult Rebuild(RecoveryLevel, const OutputName& output,
                                      RepairSource, RebuildProgress*) override {
    std::unique_lock lock(mutex_);
    const int ticket = ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return all_ || released_ >= ticket; });
    std::ofstream(output.path, std::ios::binary) << "repaired";
    return {ResultCode::kSuccess, {}, false, output.path};
  }
  // Waits (a minute at most) until `n` calls have entered.
  bool WaitEntered(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return entered_ >= n; });
  }
  [[nodiscard]] int Entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  // Lets one more call (or every call, with `all`) finish.
  void Release(bool all = false) {
    std::lock_guard lock(mutex_);
    ++released_;
    all_ = all_ || all;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int released_ = 0;
  bool all_ = false;
};

// What the front end's thread would do: posted calls wait here until the
// test runs them.
class Inbox {
 public:
  void Post(std::function<void()> call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    posted_.notify_all();
  }

  // Runs posted calls on this thread until `done` holds; false when it
  // does not within a minute.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      std::function<void()> call;
      {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !calls_.empty(); })) return false;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
    return true;
  }

  [[nodiscard]] std::size_t Waiting() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace mendora::test
