// A repair batch over a card of sound files of a camera's real shape: each
// holds a 1616 x 1080 preview JPEG and a 160 x 120 thumbnail, so whatever a
// batch does to a sound file (probe, look for damage, log) is timed on the
// bytes it would meet on a card. Nothing is repaired.
//
//   mendora-bench-repair make N DIR   writes IMG_0000.ZEF ... (N copies of one
//                                     sound file) into DIR
//   mendora-bench-repair run DIR [R]  R timed repair batches over DIR (default
//                                     5, after one untimed), each through
//                                     RunDrop with an observer that shows
//                                     nothing; prints each batch's seconds
//                                     and the median. Each batch's run log is
//                                     removed after it. Exit status 1 when a
//                                     file is not counted as uncorrupted.
//
// bench/run.sh runs it; to compare two builds, run each build's "run" over
// the same folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch/Batch.h"
#include "io/PathRules.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/SoundZef.h"
#include "tests/support/TiffBuilder.h"

namespace fs = std::filesystem;
using namespace mendora;

namespace {

// The same 1616 x 1080 picture as the sample files: a sky, a sun, a field.
std::vector<std::uint8_t> Preview() {
  return test::EncodeJpeg(1616, 1080, [](std::uint32_t x, std::uint32_t y) {
    const double dx = static_cast<double>(x) - 1200.0, dy = static_cast<double>(y) - 300.0;
    if (dx * dx + dy * dy < 120.0 * 120.0) return test::Rgb{250, 220, 90};
    if (y < 700) {
      const auto t = static_cast<std::uint8_t>(y * 180 / 700);
      return test::Rgb{static_cast<std::uint8_t>(60 + t / 3), static_cast<std::uint8_t>(120 + t / 3),
                       230};
    }
    const auto g = static_cast<std::uint8_t>(90 + (x + y) % 40);
    return test::Rgb{40, g, 50};
  });
}

int Make(int count, const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", PathText(dir).c_str(), error.message().c_str());
    return 1;
  }
  test::ZefRecipe recipe;
  recipe.preview = Preview();
  const std::vector<std::uint8_t> bytes = test::BuildSoundZef(recipe).bytes;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.ZEF", i);
    test::WriteFileBytes(dir / name, bytes);
  }
  std::printf("%s: %d files of %zu bytes\n", PathText(dir).c_str(), count, bytes.size());
  return 0;
}

void RemoveRunLogs(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("Mendora_", 0) == 0) fs::remove(entry.path());
  }
}

int Run(const fs::path& dir, int runs) {
  BatchObserver quiet;
  BatchEnvironment environment;
  // Nothing is repaired, so the counter is never touched; it is kept away
  // from the user's anyway.
  environment.counterPlace = dir / "no-counter";
  std::vector<double> seconds;
  bool allSound = true;
  for (int run = 0; run <= runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const BatchOutcome outcome = RunDrop({dir}, quiet, environment);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RemoveRunLogs(dir);
    const BatchTally& tally = outcome.tally;
    if (tally.recovered != 0 || tally.unrecoverable != 0 || tally.uncorrupted == 0) {
      std::fprintf(stderr, "not every file counted as uncorrupted: %u recovered, %u unrecoverable, %u uncorrupted\n",
                   tally.recovered, tally.unrecoverable, tally.uncorrupted);
      allSound = false;
    }
    if (run == 0) continue;  // the untimed first batch warms the page cache
    seconds.push_back(took);
    std::printf("batch %d: %.3f s (%u files)\n", run, took, tally.uncorrupted);
  }
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) std::printf("median: %.3f s\n", sorted[sorted.size() / 2]);
  return allSound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "make") == 0 && std::atoi(argv[2]) > 0) {
    return Make(std::atoi(argv[2]), argv[3]);
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "run") == 0) {
    const int runs = argc == 4 ? std::atoi(argv[3]) : 5;
    if (runs >= 0) return Run(argv[2], runs);
  }
  std::fprintf(stderr, "usage: mendora-bench-repair make N DIR\n"
                       "       mendora-bench-repair run DIR [RUNS]\n");
  return 2;
}
