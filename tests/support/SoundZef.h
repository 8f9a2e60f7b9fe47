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

// Sets the value field of the entries with `tag` of the directory at `ifd`
// in `bytes` (a preview's or thumbnail's 513/514, say).
void SetEntryValue(std::vector<std::uint8_t>& bytes, std::uint32_t ifd, std::uint16_t tag,
                   std::uint32_t value);

// How DamagedJpeg breaks a JPEG (a baseline one, as EncodeJpeg writes).
enum class JpegDamage {
  kNoSoi,      // SOI's second byte cleared
  kNoSof,      // SOF0 turned into an application segment of the same length
  kNoEoi,      // the last two bytes, EOI, dropped
  kCodedData,  // 64 bytes of coded data in the middle cleared; every marker kept
};
[[nodiscard]] std::vector<std::uint8_t> DamagedJpeg(std::vector<std::uint8_t> jpeg,
                                                    JpegDamage damage);

// The bytes of BuildSoundZef() with one entry's value set (SetEntryValue).
[[nodiscard]] std::vector<std::uint8_t> SoundZefWithEntryValue(std::uint32_t ifd,
                                                               std::uint16_t tag,
                                                               std::uint32_t value);
// The bytes of a sound ZEF whose 128 x 96 preview is damaged as `damage` says.
[[nodiscard]] std::vector<std::uint8_t> SoundZefWithPreview(JpegDamage damage);

}  // namespace mendora::test
