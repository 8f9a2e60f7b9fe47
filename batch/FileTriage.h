#pragma once
// One dropped path turned into one outcome: the extension test, the probe,
// the output name and the rebuild, worded as a message id, the display name
// of the repaired copy and the file's block for the run log.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "batch/Batch.h"
#include "probe/ProbeVerdict.h"
#include "rebuild/ResultCode.h"
#include "resources/Messages.h"

namespace mendora {

// Logged error codes that are not rebuild result codes.
inline constexpr std::uint32_t kReopenFailedCode = 0x20000000;
inline constexpr std::uint32_t kNoLayoutCode = 0x30000001;    // rebuild result 1
inline constexpr std::uint32_t kUnsoundRepairCode = 0x30000002;  // rebuild result 2
inline constexpr std::uint32_t kOpenFailedCode = 0x30000003;  // rebuild result 3

// What ReportRebuildResult makes of a result code.
struct RebuildReport {
  MessageId message;
  std::uint32_t errorCode;  // 0 when there is none
};

class FileTriage {
 public:
  // A repair tells `progress` (may be null) how far its copy has come.
  FileTriage(Rebuilder& rebuilder, std::time_t startTime,
             RebuildProgress* progress = nullptr) noexcept
      : rebuilder_(rebuilder), startTime_(startTime), progress_(progress) {}

  // Triage of `input`; fills DisplayName() and LogText(). The log block is
  // stamped with the start time given at construction, taken before the
  // probe runs.
  [[nodiscard]] MessageId Process(const std::filesystem::path& input);

  // Acts on the probe's verdict for `input`: runs the rebuild a damaged file
  // needs, and adds the verdict line(s) to the log block.
  [[nodiscard]] MessageId ReportVerdict(ProbeVerdict verdict, const std::filesystem::path& input);

  // Turns a rebuild's result code into the message and the logged error
  // code. On success it adds the "Corrupted. Recovery OK." line and the
  // output path to the log block and sets the display name.
  [[nodiscard]] RebuildReport ReportRebuildResult(ResultCode code,
                                                  const std::filesystem::path& output,
                                                  RecoveryLevel level);

  // File name of the repaired copy; empty unless a rebuild succeeded.
  [[nodiscard]] const std::string& DisplayName() const noexcept { return displayName_; }
  // The log block, each line ended by a single "\n".
  [[nodiscard]] const std::string& LogText() const noexcept { return logText_; }
  // Why the outcome is what it is, in plain words (see OutcomeReason.h);
  // empty for a repair and for a sound file.
  [[nodiscard]] const std::string& Reason() const noexcept { return reason_; }
  // The code of the log block's error line; 0 when it has none.
  [[nodiscard]] std::uint32_t LoggedCode() const noexcept { return loggedCode_; }
  // The repaired copy; empty unless a rebuild succeeded.
  [[nodiscard]] const std::filesystem::path& Output() const noexcept { return output_; }

 private:
  void AppendErrorLine(std::uint32_t code);

  Rebuilder& rebuilder_;
  std::time_t startTime_;
  RebuildProgress* progress_;
  std::string displayName_;
  std::string logText_;
  std::string reason_;
  std::uint32_t loggedCode_ = 0;
  std::filesystem::path output_;
};

}  // namespace mendora
