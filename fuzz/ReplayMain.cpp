// Replays inputs through a fuzz target without libFuzzer, so that the normal
// build runs every corpus as a test:
//
//   fuzz_<target> PATH...        runs each file; a folder: each file in it
//   fuzz_<target> --expect LIST  runs the files LIST names and compares each
//                                outcome with the one LIST states
//
// LIST holds one "<file> <outcome>" a line (file relative to LIST's folder;
// blank lines and lines starting with '#' are skipped). A failed check of the
// target aborts; a wrong outcome or an unreadable file gives exit status 1.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzWorkspace.h"
#include "io/PathRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool Load(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  bytes = mendora::fuzz::ReadAll(path);
  return bytes.size() == fs::file_size(path, error);
}

std::vector<fs::path> FilesOf(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(path)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int ReplayAll(const std::vector<fs::path>& paths) {
  int failures = 0;
  std::size_t runs = 0;
  for (const fs::path& given : paths) {
    for (const fs::path& file : FilesOf(given)) {
      std::vector<std::uint8_t> bytes;
      if (!Load(file, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", mendora::PathText(file).c_str());
        ++failures;
        continue;
      }
      (void)LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return failures == 0 && runs > 0 ? 0 : 1;
}

int ReplayExpected(const fs::path& list) {
  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", mendora::PathText(list).c_str());
    return 1;
  }
  int failures = 0;
  std::size_t runs = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    long long expected = 0;
    if (!(fields >> name >> expected)) {
      std::fprintf(stderr, "bad line in %s: %s\n", mendora::PathText(list).c_str(), line.c_str());
      ++failures;
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (!Load(list.parent_path() / name, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", name.c_str());
      ++failures;
      continue;
    }
    const std::int64_t outcome = mendora::fuzz::Outcome(bytes.data(), bytes.size());
    ++runs;
    if (outcome != expected) {
      std::fprintf(stderr, "%s: outcome %lld, expected %lld\n", name.c_str(),
                   static_cast<long long>(outcome), expected);
      ++failures;
    }
  }
  std::printf("checked %zu inputs against %s\n", runs, mendora::PathText(list).c_str());
  return failures == 0 && runs > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--expect") return ReplayExpected(args[1]);
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: %s PATH... | --expect LIST\n", argv[0]);
    return 2;
  }
  return ReplayAll(std::vector<fs::path>(args.begin(), args.end()));
}
