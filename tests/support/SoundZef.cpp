#include "tests/support/SoundZef.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/JpegFixture.h"

namespace mendora::test {

std::vector<std::uint8_t> SmallPreview(std::uint32_t width, std::uint32_t height) {
  return EncodeJpeg(width, height, [](std::uint32_t x, std::uint32_t y) {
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
  if (thumbnail.size() > file.thumbnailLength ||
      file.thumbnailOffset + thumbnail.size() > file.bytes.size()) {
    throw std::logic_error("the thumbnail does not fit the thumbnail area");
  }
  std::copy(thumbnail.begin(), thumbnail.end(), file.bytes.begin() + file.thumbnailOffset);
  return file;
}

}  // namespace mendora::test
