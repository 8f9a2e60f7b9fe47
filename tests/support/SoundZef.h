#pragma once
// A ZEF that `mendora-cli --check` finds sound through and through: the
// directories in the sound order, a preview JPEG that decodes, and in the
// thumbnail area (which BuildZef fills with junk) a 160 x 120 JPEG that
// decodes. The repair never needs one; the check does.

#include <cstdint>
#include <vector>

#include "tests/support/ZefFixture.h"

namespace mendora::test {

// A small preview: `width` x `height`, a plain gradient.
[[nodiscard]] std::vector<std::uint8_t> SmallPreview(std::uint32_t width = 64,
                                                     std::uint32_t height = 48);

// BuildZef(`recipe`) with `recipe.sound` set, a small preview when the recipe has
// none, and a decodable thumbnail at the start of the thumbnail area.
[[nodiscard]] ZefFile BuildSoundZef(ZefRecipe recipe = {});

}  // namespace mendora::test
