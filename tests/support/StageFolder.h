#pragma once
// POSIX systems only: TMPDIR names a folder of the test's own while an
// object of this lives, so that the stages of copies for folders that
// misplace patched writes (io/OutputFile.h) go where the test can see that
// nothing of them is left, or where the test wants them to fail.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TiffBuilder.h"

namespace mendora::test {

class ScopedStageFolder {
 public:
  // The folder is a fresh empty one; with `under`, TMPDIR names that path
  // inside it instead (a folder that is missing, unless the test makes it).
  explicit ScopedStageFolder(const char* under = nullptr)
      : path_(under == nullptr ? folder_.Path() : folder_ / under) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~ScopedStageFolder() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedStageFolder(const ScopedStageFolder&) = delete;
  ScopedStageFolder& operator=(const ScopedStageFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
  // Everything in the test's folder, the named path included.
  [[nodiscard]] std::vector<std::string> List() const { return folder_.List(); }

 private:
  TempDir folder_;
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

}  // namespace mendora::test
