/*
 * Builds ZEF files whose preview and thumbnail both decode, and variants of them with one chosen
 * defect. Defects go in at two points: a directory value is overwritten in the finished bytes,
 * while a preview is damaged before the file is built around it. Requests that cannot be met throw
 * std::logic_error, so a test does not go on with a file it did not ask for.
 */
#include "tests/support/SoundZef.h"

#include <algorithm>
#include <stdexcept>

#include "io/LittleEndian.h"
#include "tests/support/JpegFixture.h"

namespace mendora::test {

std::vector<std::uint8_t> SmallPreview(std::uint32_t width, std::uint32_t height) {
  return EncodeJpeg(width, height, [](std::uint32_t x, std::uint32_t y) {
    // The casts wrap at 256: 63 * 4 = 252 still fits, but column 64 starts again at 0, so larger
    // previews repeat the gradient.
    return Rgb{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128};
  });
}

ZefFile BuildSoundZef(ZefRecipe recipe) {
  recipe.sound = true;
  if (recipe.preview.empty()) recipe.preview = SmallPreview();
  ZefFile file = BuildZef(recipe);
  const std::vector<std::uint8_t> thumbnail =
      EncodeJpeg(160, 120, [](std::uint32_t x, std::uint32_t y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 60};
      });
  // Checks both the reserved area and the end of the file, so the copy below cannot overwrite what
  // follows the area.
  if (thumbnail.size() > file.thumbnailLength ||
      file.thumbnailOffset + thumbnail.size() > file.bytes.size()) {
    throw std::logic_error("the thumbnail does not fit the thumbnail area");
  }
  std::copy(thumbnail.begin(), thumbnail.end(), file.bytes.begin() + file.thumbnailOffset);
  return file;
}

void SetEntryValue(std::vector<std::uint8_t>& bytes, std::uint32_t ifd, std::uint16_t tag,
                   std::uint32_t value) {
  if (static_cast<std::size_t>(ifd) + 2 > bytes.size()) throw std::logic_error("no directory there");
  const std::uint16_t count = LoadU16(bytes.data() + ifd);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the 2-byte count, the value 8 bytes into each. For a directory at
    // 8, entry 1 starts at 22 and its value at 30. Without a matching tag, nothing changes.
    const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
    if (entry + 12 > bytes.size()) throw std::logic_error("the directory runs past the bytes");
    if (LoadU16(bytes.data() + entry) == tag) StoreU32(bytes.data() + entry + 8, value);
  }
}

std::vector<std::uint8_t> DamagedJpeg(std::vector<std::uint8_t> jpeg, JpegDamage damage) {
  if (jpeg.size() < 256) throw std::logic_error("too short a JPEG to damage");
  switch (damage) {
    case JpegDamage::kNoSoi:
      jpeg[1] = 0x00;
      break;
    case JpegDamage::kNoSof: {
      const std::size_t sof = [&] {
        for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
          if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
        }
        throw std::logic_error("no SOF0");
      }();
      // Only the marker code changes, so a decoder skips the segment by its length and reaches the
      // scan without a frame header.
      jpeg[sof + 1] = 0xE5;
      break;
    }
    case JpegDamage::kNoEoi:
      jpeg.resize(jpeg.size() - 2);
      break;
    case JpegDamage::kCodedData:
      // Kept clear of an FF, so that no marker is made or unmade.
      for (std::size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) {
        // An FF is never cleared, so the test of the previous byte holds even after earlier passes
        // of the loop.
        if (jpeg[i] != 0xFF && jpeg[i - 1] != 0xFF) jpeg[i] = 0x00;
      }
      break;
  }
  return jpeg;
}

std::vector<std::uint8_t> SoundZefWithEntryValue(std::uint32_t ifd, std::uint16_t tag,
                                                  std::uint32_t value) {
  // Built once and then copied for each call, so one caller's change does not show in the next.
  static const ZefFile sound = BuildSoundZef();
  std::vector<std::uint8_t> bytes = sound.bytes;
  SetEntryValue(bytes, ifd, tag, value);
  return bytes;
}

std::vector<std::uint8_t> SoundZefWithPreview(JpegDamage damage) {
  ZefRecipe recipe;
  recipe.preview = DamagedJpeg(SmallPreview(128, 96), damage);
  return BuildSoundZef(recipe).bytes;
}

}  // namespace mendora::test
