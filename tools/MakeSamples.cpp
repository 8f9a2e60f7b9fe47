// Writes sample files for trying Mendora out, or files for the benchmark:
//
//   mendora-samples DIR                   sound.zef, damaged-level1.zef,
//                                         damaged-level2.zem, preview.jpg
//   mendora-samples --bench DIR           bench-level1.zef (~80 MB),
//                                         bench-level1.zem (~300 MB),
//                                         bench-level2.zef (~300 MB)
//   mendora-samples --card KIND N DIR     N small files IMG_0000.ZEF ... of
//                                         KIND sound (~20 kB, sound through
//                                         and through: --check passes them)
//                                         or damaged (level 1, ~90 kB)
//
// Existing files of the same names are replaced.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "io/PathRules.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/SoundZef.h"
#include "tests/support/ZefFixture.h"

namespace fs = std::filesystem;
using namespace mendora::test;

namespace {

// A 1616 x 1080 preview: a sky-to-field gradient with a sun, so that the
// regenerated thumbnail shows something recognisable.
std::vector<std::uint8_t> Preview() {
  return EncodeJpeg(1616, 1080, [](std::uint32_t x, std::uint32_t y) {
    const double dx = static_cast<double>(x) - 1200.0, dy = static_cast<double>(y) - 300.0;
    if (dx * dx + dy * dy < 120.0 * 120.0) return Rgb{250, 220, 90};
    if (y < 700) {
      const auto t = static_cast<std::uint8_t>(y * 180 / 700);
      return Rgb{static_cast<std::uint8_t>(60 + t / 3), static_cast<std::uint8_t>(120 + t / 3), 230};
    }
    const auto g = static_cast<std::uint8_t>(90 + (x + y) % 40);
    return Rgb{40, g, 50};
  });
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFileBytes(path, bytes);
  std::printf("%s (%zu bytes)\n", mendora::PathText(path).c_str(), bytes.size());
}

void WriteSamples(const fs::path& dir) {
  const auto preview = Preview();

  // With a thumbnail that decodes, so that --check finds it sound too.
  ZefRecipe sound;
  sound.preview = preview;
  Write(dir / "sound.zef", BuildSoundZef(sound).bytes);

  ZefRecipe level1;
  level1.preview = preview;
  level1.order = {Block::kIfd1, Block::kGps, Block::kMakerNote, Block::kInterop, Block::kExif};
  Write(dir / "damaged-level1.zef", BuildZef(level1).bytes);

  ZefRecipe level2;
  level2.preview = preview;
  level2.ifd1Damage = Ifd1Damage::kGarbage;
  level2.order = {Block::kMakerNote, Block::kExif, Block::kInterop, Block::kGps};
  Write(dir / "damaged-level2.zem", BuildZef(level2).bytes);

  Write(dir / "preview.jpg", preview);
}

void WriteBench(const fs::path& dir) {
  const auto preview = Preview();
  struct Item {
    const char* name;
    std::uint32_t rawBytes;
    Ifd1Damage damage;
  };
  for (const Item& item : {Item{"bench-level1.zef", 80u << 20, Ifd1Damage::kNone},
                           Item{"bench-level1.zem", 300u << 20, Ifd1Damage::kNone},
                           Item{"bench-level2.zef", 300u << 20, Ifd1Damage::kZeroOffset}}) {
    ZefRecipe recipe;
    recipe.preview = preview;
    recipe.rawDataLength = item.rawBytes;
    recipe.ifd1Damage = item.damage;
    recipe.order = {Block::kInterop, Block::kIfd1, Block::kMakerNote, Block::kGps, Block::kExif};
    Write(dir / item.name, BuildZef(recipe).bytes);
  }
}

// `count` copies of one small file, as a card holds them.
void WriteCard(const fs::path& dir, bool damaged, int count) {
  ZefRecipe recipe;
  recipe.rawDataLength = damaged ? 64 * 1024 : 4096;
  recipe.thumbnailLength = 8192;
  std::vector<std::uint8_t> bytes;
  if (damaged) {
    recipe.preview = SmallPreview(320, 240);
    bytes = BuildZef(recipe).bytes;
  } else {
    bytes = BuildSoundZef(recipe).bytes;
  }
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.ZEF", i);
    WriteFileBytes(dir / name, bytes);
  }
  std::printf("%s: %d files of %zu bytes\n", mendora::PathText(dir).c_str(), count, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  const bool bench = argc == 3 && std::strcmp(argv[1], "--bench") == 0;
  const bool card = argc == 5 && std::strcmp(argv[1], "--card") == 0 &&
                    (std::strcmp(argv[2], "sound") == 0 || std::strcmp(argv[2], "damaged") == 0) &&
                    std::atoi(argv[3]) > 0;
  if (!(argc == 2 && argv[1][0] != '-') && !bench && !card) {
    std::fprintf(stderr, "usage: mendora-samples [--bench] DIR\n"
                         "       mendora-samples --card sound|damaged N DIR\n");
    return 2;
  }
  const fs::path dir = argv[argc - 1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "mendora-samples: cannot create %s: %s\n", mendora::PathText(dir).c_str(),
                 ec.message().c_str());
    return 1;
  }
  if (card) {
    WriteCard(dir, std::strcmp(argv[2], "damaged") == 0, std::atoi(argv[3]));
  } else if (bench) {
    WriteBench(dir);
  } else {
    WriteSamples(dir);
  }
  return 0;
}
