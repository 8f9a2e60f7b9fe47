#pragma once
// A failure of the platform under the batch, such as a failed write to the
// run log. It is the one kind of error that unwinds: it ends the batch, and
// the drop procedure shows what() in an error box.

#include <stdexcept>
#include <string>

namespace mendora {

class PlatformFailure : public std::runtime_error {
 public:
  explicit PlatformFailure(const std::string& message) : std::runtime_error(message) {}
};

// The run log could not be written; the batch words it in its language.
class LogWriteFailure : public PlatformFailure {
 public:
  explicit LogWriteFailure(const std::string& logPath)
      : PlatformFailure("Unable to write the run log " + logPath + "."), logPath_(logPath) {}
  [[nodiscard]] const std::string& LogPath() const noexcept { return logPath_; }

 private:
  std::string logPath_;
};

}  // namespace mendora
