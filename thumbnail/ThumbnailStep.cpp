#include <algorithm>
#include <array>
#include <new>

#include "io/OutputFile.h"
#include "thumbnail/TemporaryFile.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

// Attempts from best to smallest: each lowers the quality by 15 until the
// thumbnail fits its area. At most five conversions.
constexpr std::array<int, 5> kQualitySchedule = {90, 75, 60, 45, 30};

// The temporary file sits beside the source, named after the whole source file
// name: "x.zef" -> "x.zef.$$$".
[[nodiscard]] std::filesystem::path TemporaryPathFor(const std::filesystem::path& sourcePath) {
  std::filesystem::path temporary = sourcePath;
  temporary += ".$$$";
  return temporary;
}

// Converts at falling quality until the JPEG is at most `room` bytes; returns
// its bytes, or none when even the last quality is too large or a conversion
// fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> MakeFittingThumbnail(
    TemporaryFile& temporary, const std::vector<std::uint8_t>& preview, std::uint64_t room) {
  for (const int quality : kQualitySchedule) {
    if (!temporary.Truncate() ||
        !MakeThumbnailJpegTo(temporary.Stream(), preview.data(),
                             static_cast<std::uint32_t>(preview.size()), quality)) {
      return std::nullopt;
    }
    const auto size = temporary.Size();
    if (!size) return std::nullopt;
    if (*size <= room) return temporary.ReadAll();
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
    // Removed again when this scope ends, whatever the outcome.
    const auto temporary = TemporaryFile::Create(TemporaryPathFor(sourcePath));
    if (!temporary) return false;
    thumbnail = MakeFittingThumbnail(*temporary, *preview, room);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!thumbnail) return false;

  if (output.Tell() < thumbnailOffset && !output.WriteZeros(thumbnailOffset - output.Tell())) {
    return false;
  }
  // Seeking to where the output stands pushes the buffered bytes out, so a
  // failing write fails this step rather than a later one.
  return output.Write(thumbnail->data(), thumbnail->size()) && output.Seek(output.Tell());
}

}  // namespace mendora
