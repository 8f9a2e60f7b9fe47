// The thumbnail conversion on arbitrary preview bytes. It works in memory: a
// success gives a whole JPEG that decodes to 160 x 120, and no file appears
// either way.
#include <algorithm>

#include "fuzz/FuzzWorkspace.h"
#include "thumbnail/JpegCheck.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora::fuzz {
namespace {
// The first quality the thumbnail step tries.
constexpr int kQuality = 90;
// Two bytes of SOI and two of EOI.
constexpr std::size_t kSmallestJpeg = 4;
}  // namespace

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
  const auto jpeg = MakeThumbnailJpeg(data, length, kQuality);
  Check(w.List().empty(), "conversion left a stray file");
  if (jpeg) {
    Check(jpeg->size() >= kSmallestJpeg && (*jpeg)[0] == 0xFF && (*jpeg)[1] == 0xD8 &&
              (*jpeg)[jpeg->size() - 2] == 0xFF && (*jpeg)[jpeg->size() - 1] == 0xD9 &&
              JpegDecodesTo(jpeg->data(), jpeg->size(), 160, 120),
          "conversion reported success without a whole 160 x 120 JPEG");
  }
  w.Clear();
  return jpeg ? 1 : 0;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
