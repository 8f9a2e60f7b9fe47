#include <algorithm>
#include <array>
#include <new>

#include "io/OutputFile.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

// Attempts from best to smallest: each lowers the quality by 15 until the
// thumbnail fits its area. At most five conversions.
constexpr std::array<int, 5> kQualitySchedule = {90, 75, 60, 45, 30};

// Encodes at falling quality until the JPEG is at most `room` bytes; returns
// its bytes, or none when even the last quality is too large or an encoding
// fails. The preview is decoded once; only the encoding is repeated.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> MakeFittingThumbnail(
    const std::vector<std::uint8_t>& preview, std::uint64_t room) {
  const auto raster = MakeThumbnailRaster(preview.data(), static_cast<std::uint32_t>(preview.size()));
  if (!raster) return std::nullopt;
  for (const int quality : kQualitySchedule) {
    auto thumbnail = EncodeThumbnail(*raster, quality);
    if (!thumbnail) return std::nullopt;
    if (thumbnail->size() <= room) return thumbnail;
  }
  // Even the smallest thumbnail would overwrite what follows the area.
  return std::nullopt;
}

}  // namespace

bool WriteThumbnail(OutputFile& output, const std::filesystem::path& sourcePath,
                    std::uint32_t thumbnailOffset, std::uint32_t thumbnailLength) {
  // The JPEG starts at the area, or where the output already stands when an
  // earlier block ran past the area's start; either way it must end inside
  // the area.
  const std::uint64_t areaEnd = std::uint64_t{thumbnailOffset} + thumbnailLength;
  const std::uint64_t start = std::max<std::uint64_t>(output.Tell(), thumbnailOffset);
  const std::uint64_t room = start < areaEnd ? areaEnd - start : 0;

  std::optional<std::vector<std::uint8_t>> thumbnail;
  try {
    const auto preview = ReadPreviewJpeg(sourcePath);
    if (!preview) return false;
    thumbnail = MakeFittingThumbnail(*preview, room);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!thumbnail) return false;

  if (output.Tell() < thumbnailOffset && !output.WriteZeros(thumbnailOffset - output.Tell())) {
    return false;
  }
  // Flushed here, so a failing write fails this step rather than a later one.
  return output.Write(thumbnail->data(), thumbnail->size()) && output.Flush();
}

}  // namespace mendora
