// Writes the seed corpora of the fuzz targets with the fixture builders of
// tests/support: sound, level-1 and level-2 files, a ZEM-shaped one, and broken
// variants, kept to a few KB each (small raw data, small thumbnail area,
// small preview) so that every fuzzing run starts from whole, valid shapes.
//
//   mendora-fuzz-corpus DIR    writes DIR/<target>/<seed> for every target
//
// Existing files of the same names are replaced.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/PathRules.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ZefFixture.h"

namespace fs = std::filesystem;
using namespace mendora::test;

namespace {

// A 96 x 64 preview: large enough for a 1/8-scale decode of 12 x 8 pixels,
// small enough to keep each seed near 6 KB.
std::vector<std::uint8_t> SmallPreview() {
  return EncodeJpeg(96, 64, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 120};
  });
}

// The default file shape, shrunk.
ZefRecipe SmallRecipe() {
  ZefRecipe recipe;
  recipe.preview = SmallPreview();
  recipe.rawDataLength = 64;
  recipe.thumbnailLength = 3000;  // room for a 160 x 120 thumbnail of a smooth preview
  recipe.junkLength = 40;
  recipe.printImLength = 32;
  return recipe;
}

struct Seed {
  const char* name;
  std::function<void(ZefRecipe&)> setup;
  std::function<void(ZefFile&)> edit;
};

std::vector<Seed> TiffSeeds() {
  return {
      {"sound.zef", [](ZefRecipe& s) { s.sound = true; }, nullptr},
      {"level1.zef", nullptr, nullptr},
      {"level1-reordered.zef",
       [](ZefRecipe& s) {
         s.order = {Block::kIfd1, Block::kGps, Block::kMakerNote, Block::kInterop, Block::kExif};
       },
       nullptr},
      {"level1-no-gps.zef", [](ZefRecipe& s) { s.gps = GpsMode::kAbsent; }, nullptr},
      {"level1-empty-gps.zef", [](ZefRecipe& s) { s.gps = GpsMode::kEmptyEntry; }, nullptr},
      {"level1-interop3.zef", [](ZefRecipe& s) { s.interopEntries = 3; }, nullptr},
      {"level2-garbage-ifd1.zef", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kGarbage; }, nullptr},
      {"level2-ifd1-17.zef", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kSeventeenEntries; },
       nullptr},
      {"level2-ifd1-zero.zem",
       [](ZefRecipe& s) {
         s.ifd1Damage = Ifd1Damage::kZeroOffset;
         s.order = {Block::kMakerNote, Block::kExif, Block::kInterop, Block::kGps};
       },
       nullptr},
      {"level2-ifd1-past-end.zef", [](ZefRecipe& s) { s.ifd1Damage = Ifd1Damage::kPastEnd; },
       nullptr},
      {"style-index.zef", [](ZefRecipe& s) { s.styleIndex = 3; }, nullptr},
      {"no-cfa.zef", [](ZefRecipe& s) { s.cfaPattern = false; }, nullptr},
      {"no-preview.zef", [](ZefRecipe& s) { s.preview.clear(); }, nullptr},
      {"broken-truncated-half.zef", nullptr,
       [](ZefFile& f) { f.bytes.resize(f.bytes.size() / 2); }},
      {"broken-truncated-header.zef", nullptr, [](ZefFile& f) { f.bytes.resize(40); }},
      {"broken-big-endian.zef", nullptr,
       [](ZefFile& f) {
         f.bytes[0] = 'M';
         f.bytes[1] = 'M';
       }},
      {"broken-raw-ifd-34.zef", [](ZefRecipe& s) { s.rawIfdEntries = 34; }, nullptr},
  };
}

// Preview-shaped inputs for the JPEG conversion.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> JpegSeeds() {
  const auto gradient = [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5),
               static_cast<std::uint8_t>((x ^ y) * 7)};
  };
  std::vector<std::pair<const char*, std::vector<std::uint8_t>>> seeds;
  seeds.emplace_back("tiny-8x8.jpg", EncodeJpeg(8, 8, gradient));
  seeds.emplace_back("wide-200x40.jpg", EncodeJpeg(200, 40, gradient, 50));
  seeds.emplace_back("tall-40x200.jpg", EncodeJpeg(40, 200, gradient, 75));
  seeds.emplace_back("odd-97x61.jpg", EncodeJpeg(97, 61, gradient));
  const std::vector<std::uint8_t> base = EncodeJpeg(64, 48, gradient);
  seeds.emplace_back("plain-64x48.jpg", base);
  const std::vector<std::uint8_t> note = {'n', 'o', 't', 'e'};
  seeds.emplace_back("comment-64x48.jpg", InsertSegmentAfterSoi(base, 0xFE, note));
  seeds.emplace_back("app12-64x48.jpg", InsertSegmentAfterSoi(base, 0xEC, note));
  std::vector<std::uint8_t> cut = base;
  cut.resize(cut.size() * 2 / 3);
  seeds.emplace_back("broken-cut-64x48.jpg", cut);
  seeds.emplace_back("broken-soi-only.jpg", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
  return seeds;
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFileBytes(path, bytes);
  std::printf("%s (%zu bytes)\n", mendora::PathText(path).c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* target :
       {"probe", "level1_parse", "level2_parse", "rebuild_level1", "rebuild_level2", "picture"}) {
    fs::create_directories(root / target);
    for (const Seed& seed : TiffSeeds()) {
      ZefRecipe recipe = SmallRecipe();
      if (seed.setup) seed.setup(recipe);
      ZefFile file = BuildZef(recipe);
      if (seed.edit) seed.edit(file);
      Write(root / target / seed.name, file.bytes);
    }
  }
  fs::create_directories(root / "thumbnail_jpeg");
  for (const auto& [name, bytes] : JpegSeeds()) Write(root / "thumbnail_jpeg" / name, bytes);
  return 0;
}
