#pragma once
// What every fuzz target shares: a private folder for the input file, and
// the checks that must hold after any run whatever the input was. A broken
// check aborts, which libFuzzer (and the corpus replay) reports as a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rebuild/Rebuild.h"
#include "rebuild/SourceLayout.h"

namespace mendora::fuzz {

// Name under which the input is written: the rebuild and the batch only take
// ".zef"/".zem" files, and the output name derives from it.
inline constexpr const char* kInputName = "input.zef";
inline constexpr const char* kOutputName = "input_recovered.zef";

// A folder of this process (under MENDORA_FUZZ_TMPDIR when set, else under
// /dev/shm when the machine has it, so that millions of runs do not wear a
// disk), removed with its contents at a normal exit.
class Workspace {
 public:
  static Workspace& Get();

  [[nodiscard]] const std::filesystem::path& Folder() const noexcept { return folder_; }
  [[nodiscard]] std::filesystem::path operator/(const char* name) const { return folder_ / name; }

  // Writes `size` bytes to `name` in the folder, replacing any file there.
  std::filesystem::path WriteInput(const char* name, const std::uint8_t* data, std::size_t size);
  // Names of the entries in the folder, sorted.
  [[nodiscard]] std::vector<std::string> List() const;
  // Removes everything in the folder.
  void Clear();

  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

 private:
  Workspace();
  ~Workspace();
  std::filesystem::path folder_;
};

// Aborts with `what` on standard error unless `holds`.
void Check(bool holds, const char* what);

// The whole file, or an empty vector when it cannot be read.
[[nodiscard]] std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path);

// True when `bytes` equal the `size` bytes at `data`.
[[nodiscard]] bool SameBytes(const std::vector<std::uint8_t>& bytes, const std::uint8_t* data,
                             std::size_t size);

using RebuildFunction = RebuildResult (*)(const std::filesystem::path& output,
                                       const std::filesystem::path& source,
                                       RebuildProgress* progress);

// Writes the input, runs `rebuild` into the output beside it, and checks what
// every repair must leave: the source byte-identical, a known result code,
// on failure nothing but the source in the folder, on success the output and
// nothing else (no temporary file). Clears the folder; returns the code.
[[nodiscard]] ResultCode RunCheckedRebuild(RebuildFunction rebuild, const std::uint8_t* data,
                                           std::size_t size);

using ParseFunction = std::unique_ptr<SourceLayout> (*)(const std::filesystem::path& source,
                                                         std::string_view* reason);

// Writes the input, runs `parse` on it, and checks that the parser changed
// nothing and left nothing behind. Clears the folder; true when it planned.
[[nodiscard]] bool RunCheckedParse(ParseFunction parse, const std::uint8_t* data, std::size_t size);

// The outcome of one input as a number, for the regression lists (each
// target defines it; LLVMFuzzerTestOneInput runs it and ignores the value).
[[nodiscard]] std::int64_t Outcome(const std::uint8_t* data, std::size_t size);

}  // namespace mendora::fuzz
