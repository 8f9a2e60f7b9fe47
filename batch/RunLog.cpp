#include "batch/RunLog.h"

#include <array>
#include <optional>

#include "io/PathRules.h"
#include "batch/PlatformFailure.h"
#include "io/LocalTime.h"
#include "io/OutputFile.h"

namespace mendora {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string FormatLocalTime(std::time_t when, const char* format) {
  std::tm local{};
  if (!ToLocalTime(when, local)) return {};
  // Room for the longest format the batch uses ("%Y%m%d %H:%M:%S", 17
  // characters for four-digit years) with a wide margin.
  std::array<char, 64> buffer{};
  const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &local);
  return std::string(buffer.data(), length);
}

std::string RunLogName(std::time_t startTime) {
  return "Mendora_" + FormatLocalTime(startTime, "%Y%m%d%H%M%S") + ".log";
}

std::unique_ptr<RunLog> OpenRunLog(const std::filesystem::path& firstPath, std::time_t startTime) {
  return OpenRunLogIn(FolderOf(firstPath.native()), startTime);
}

std::unique_ptr<RunLog> OpenRunLogIn(NativeView folder, std::time_t startTime) {
  return RunLog::Create(JoinPath(folder, NativeFromAscii(RunLogName(startTime))));
}

std::unique_ptr<RunLog> RunLog::Create(const std::filesystem::path& path) {
  // A new log gets its name only with its byte-order mark in it, so that a
  // second batch adding to it cannot come first.
  std::unique_ptr<OutputFile> file = OutputFile::CreateForAppending(path, kByteOrderMark);
  if (!file) return nullptr;
  return std::unique_ptr<RunLog>(new RunLog(std::move(file)));
}

RunLog::RunLog(std::unique_ptr<OutputFile> file) noexcept : file_(std::move(file)) {}

RunLog::~RunLog() = default;

const std::filesystem::path& RunLog::Path() const noexcept { return file_->Path(); }

void RunLog::Fail() const {
  throw LogWriteFailure(PathText(Path()));
}

void RunLog::WriteBlock(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + kLineEnd.size());
  // A blank line goes between two blocks. Before this log's first block,
  // the file on the disk says whether a block stands there already: another
  // batch may have added one since it was opened, or none yet to a log it
  // opened first.
  if (!holdsBlock_) {
    const std::optional<std::uint64_t> size = file_->SizeOnDisk();
    holdsBlock_ = size ? *size > kByteOrderMark.size() : file_->Appending();
  }
  if (holdsBlock_) out += kLineEnd;
  for (const char c : text) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out += c;
    }
  }
  if (!file_->Write(out.data(), out.size()) || !file_->Flush()) Fail();
  holdsBlock_ = true;
}

void RunLog::Close() {
  const bool synced = file_->Sync();
  const bool closed = file_->Close();
  if (!synced || !closed) Fail();
  SyncFolderOf(Path());
}

}  // namespace mendora
