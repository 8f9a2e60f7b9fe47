#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "io/OutputFile.h"
#include "resources/Reasons.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

// Attempts from best to smallest: each lowers the quality by 15 until the
// thumbnail fits its area. At most five conversions.
constexpr std::array<int, 5> kQualitySchedule = {90, 75, 60, 45, 30};

// Room for libjpeg's message: at most JMSG_LENGTH_MAX, 200 bytes with its NUL.
constexpr std::size_t kMaxLibraryMessage = 200;

// The reason of a preview that does not decode, with libjpeg's words in
// place of its "%s".
constexpr std::string_view kUndecodableWords = ReasonEnglish(ReasonId::kPreviewUndecodableWords);
constexpr std::size_t kWordsAt = kUndecodableWords.find("%s");
constexpr std::string_view kBeforeWords = kUndecodableWords.substr(0, kWordsAt);
constexpr std::string_view kAfterWords = kUndecodableWords.substr(kWordsAt + 2);

// Notes `text` as the step's reason and gives false.
bool Refuse(std::string_view* reason, std::string_view text) {
  if (reason != nullptr) *reason = text;
  return false;
}

// Encodes at falling quality until the JPEG is at most `room` bytes; returns
// its bytes, or none (with the reason) when even the last quality is too
// large or the preview cannot be made into a thumbnail. The preview is
// decoded once; only the encoding is repeated.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> MakeFittingThumbnail(
    const std::vector<std::uint8_t>& preview, std::uint64_t room, std::string_view* reason) {
  std::string libraryMessage;
  const auto raster = MakeThumbnailRaster(preview.data(), static_cast<std::uint32_t>(preview.size()),
                                          &libraryMessage);
  if (!raster) {
    constexpr std::string_view kUndecodable = ReasonEnglish(ReasonId::kPreviewUndecodable);
    if (libraryMessage.empty()) {
      Refuse(reason, kUndecodable);
    } else {
      // Kept for the caller until this thread's next thumbnail, in storage
      // without a destructor: one would be registered on the thread's first
      // use, which glibc ends the program over when memory is short.
      thread_local char withMessage[kBeforeWords.size() + kAfterWords.size() + kMaxLibraryMessage];
      const int n = std::snprintf(withMessage, sizeof withMessage, "%.*s%s%.*s",
                                  static_cast<int>(kBeforeWords.size()), kBeforeWords.data(),
                                  libraryMessage.c_str(), static_cast<int>(kAfterWords.size()),
                                  kAfterWords.data());
      Refuse(reason, std::string_view(withMessage,
                                      std::min(static_cast<std::size_t>(std::max(n, 0)),
                                               sizeof withMessage - 1)));
    }
    return std::nullopt;
  }
  for (const int quality : kQualitySchedule) {
    auto thumbnail = EncodeThumbnail(*raster, quality);
    if (!thumbnail) {
      Refuse(reason, ReasonEnglish(ReasonId::kThumbnailUnencodable));
      return std::nullopt;
    }
    if (thumbnail->size() <= room) return thumbnail;
  }
  // Even the smallest thumbnail would overwrite what follows the area.
  Refuse(reason, ReasonEnglish(ReasonId::kThumbnailDoesNotFit));
  return std::nullopt;
}

}  // namespace

bool WriteThumbnail(OutputFile& output, SourceFile& source,
                    std::uint32_t thumbnailOffset, std::uint32_t thumbnailLength,
                    std::string_view* reason) {
  // The JPEG starts at the area, or where the output already stands when an
  // earlier block ran past the area's start; either way it must end inside
  // the area.
  const std::uint64_t areaEnd = std::uint64_t{thumbnailOffset} + thumbnailLength;
  const std::uint64_t start = std::max<std::uint64_t>(output.Tell(), thumbnailOffset);
  const std::uint64_t room = start < areaEnd ? areaEnd - start : 0;

  const auto preview = ReadPreviewJpeg(source);
  if (!preview) return Refuse(reason, ReasonEnglish(ReasonId::kNoPreview));
  const std::optional<std::vector<std::uint8_t>> thumbnail =
      MakeFittingThumbnail(*preview, room, reason);
  if (!thumbnail) return false;

  if (output.Tell() < thumbnailOffset && !output.WriteZeros(thumbnailOffset - output.Tell())) {
    return false;
  }
  // Flushed here, so a failing write fails this step rather than a later one.
  return output.Write(thumbnail->data(), thumbnail->size()) && output.Flush();
}

}  // namespace mendora
