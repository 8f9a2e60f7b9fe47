// The thumbnail conversion on arbitrary preview bytes. A success leaves a
// decodable-size JPEG file; a failure may leave the file (the caller discards
// it), but nothing else appears.
#include <algorithm>

#include "fuzz/FuzzWorkspace.h"
#include "thumbnail/Thumbnail.h"

namespace mendora::fuzz {
namespace {
// The first quality the thumbnail step tries.
constexpr int kQuality = 90;
constexpr const char* kThumbnailName = "thumbnail.jpg";
// Two bytes of SOI and two of EOI.
constexpr std::size_t kSmallestJpeg = 4;
}  // namespace

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
  const bool made = MakeThumbnailJpeg(data, length, w / kThumbnailName, kQuality);
  const std::vector<std::string> left = w.List();
  Check(left.empty() || left == std::vector<std::string>{kThumbnailName},
        "conversion left a stray file");
  if (made) {
    const std::vector<std::uint8_t> jpeg = ReadAll(w / kThumbnailName);
    Check(jpeg.size() >= kSmallestJpeg && jpeg[0] == 0xFF && jpeg[1] == 0xD8 &&
              jpeg[jpeg.size() - 2] == 0xFF && jpeg[jpeg.size() - 1] == 0xD9,
          "conversion reported success without a whole JPEG");
  }
  w.Clear();
  return made ? 1 : 0;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
