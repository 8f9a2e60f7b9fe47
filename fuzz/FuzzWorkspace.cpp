/*
 * Runs a parser or a repair on one input in a folder of its own and aborts when the run breaks a
 * rule. Both checked runs take the same path: write the input, call the function under test,
 * compare the source with the bytes given, list the folder, clear it. They share the single folder
 * behind Workspace::Get(), so runs must follow one another, and each needs the folder empty at its
 * start because the listing has to match exactly.
 */
#include "fuzz/FuzzWorkspace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace mendora::fuzz {
namespace {

// MENDORA_FUZZ_TMPDIR, when set, names the folder to work in: libFuzzer ends
// a run that reached its time limit with _Exit, so no destructor removes the
// workspace; the fuzz script gives each run a folder and removes it after.
std::filesystem::path TemporaryRoot() {
  // A variable that is set but empty counts as unset.
  if (const char* given = std::getenv("MENDORA_FUZZ_TMPDIR"); given && *given) return given;
  std::error_code error;
  // With an error code, a failed query reads as "no such folder" instead of throwing.
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// The last test takes a whole range, so it relies on the order of the enumerators: a new code
// outside kHeaderWrite to kGps has to be added here by name.
bool IsKnownCode(ResultCode code) {
  return code == ResultCode::kSuccess || code == ResultCode::kNoLayout || code == ResultCode::kUnsoundRepair ||
         code == ResultCode::kOpenFailed ||
         code == ResultCode::kThumbnailFailed ||
         (code >= ResultCode::kHeaderWrite && code <= ResultCode::kGps);
}

}  // namespace

Workspace& Workspace::Get() {
  static Workspace workspace;
  return workspace;
}

Workspace::Workspace() {
  // A new folder of a random name, for its owner only; create_directory
  // refuses a name that exists, so a taken name only costs another attempt.
  const std::filesystem::path root = TemporaryRoot();
  std::random_device random;
  // folder_ stays empty until a folder is really created, which both ends the loop and tells the
  // check below whether any attempt worked.
  for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "mendora-fuzz-%08x", static_cast<unsigned int>(random()));
    std::error_code error;
    if (std::filesystem::create_directory(root / name, error)) {
      folder_ = root / name;
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
    }
  }
  Check(!folder_.empty(), "cannot create the fuzz workspace");
}

Workspace::~Workspace() {
  // The error code keeps a failed removal from throwing out of a destructor.
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

std::filesystem::path Workspace::WriteInput(const char* name, const std::uint8_t* data,
                                            std::size_t size) {
  const std::filesystem::path path = folder_ / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a write that fails only then still shows in the check, and the
  // code under test finds the whole file.
  out.close();
  Check(out.good(), "cannot write the fuzz input");
  return path;
}

std::vector<std::string> Workspace::List() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order; sorting lets callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void Workspace::Clear() {
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    std::filesystem::remove_all(entry.path());
  }
}

void Check(bool holds, const char* what) {
  if (holds) return;
  // abort runs no destructors, so the folder keeps the input that broke the check.
  std::fprintf(stderr, "mendora fuzz check failed: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool SameBytes(const std::vector<std::uint8_t>& bytes, const std::uint8_t* data, std::size_t size) {
  // The sizes are compared first because std::equal reads as many bytes from data as the vector
  // holds.
  return bytes.size() == size && (size == 0 || std::equal(bytes.begin(), bytes.end(), data));
}

ResultCode RunCheckedRebuild(RebuildFunction rebuild, const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const std::filesystem::path source = w.WriteInput(kInputName, data, size);
  const RebuildResult result = rebuild(w / kOutputName, source, nullptr);
  const ResultCode code = result.code;
  // Both sides must agree: success with an empty reason, or failure with some text.
  Check((code == ResultCode::kSuccess) == result.reason.empty(),
        "a failure without a reason, or a success with one");
  Check(IsKnownCode(code), "unknown result code");
  Check(SameBytes(ReadAll(source), data, size), "source changed");
  const std::vector<std::string> left = w.List();
  if (code == ResultCode::kSuccess) {
    // Matches the sorted listing, as '.' sorts before '_' in these two names.
    Check(left == std::vector<std::string>{kInputName, kOutputName},
          "success without exactly the output beside the source");
  } else {
    Check(left == std::vector<std::string>{kInputName}, "failed rebuild left a file behind");
  }
  w.Clear();
  return code;
}

bool RunCheckedParse(ParseFunction parse, const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const std::filesystem::path path = w.WriteInput(kInputName, data, size);
  std::string_view reason;
  // The plan is destroyed at the end of this statement, before the file is compared and removed.
  const bool planned = parse(path, &reason) != nullptr;
  Check(planned || !reason.empty(), "a refusal without a reason");
  Check(SameBytes(ReadAll(path), data, size), "parser changed its file");
  Check(w.List() == std::vector<std::string>{kInputName}, "parser left a file behind");
  w.Clear();
  return planned;
}

}  // namespace mendora::fuzz
