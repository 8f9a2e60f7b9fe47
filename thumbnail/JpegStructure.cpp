#include "thumbnail/JpegStructure.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"

namespace mendora {
namespace {

constexpr std::uint8_t kMarkerByte = 0xFF;
constexpr std::uint8_t kStuffed = 0x00;  // FF 00 in coded data: a data byte FF
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;

// SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC), which share the range.
[[nodiscard]] constexpr bool IsFrameHeader(std::uint8_t marker) noexcept {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// TEM and the restart markers RST0 to RST7 have no length field.
[[nodiscard]] constexpr bool StandsAlone(std::uint8_t marker) noexcept {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The bytes of a range of the file, read in small windows as they are asked
// for; nothing outside the range is ever given out.
class RangeBytes {
 public:
  RangeBytes(SourceFile& file, std::uint64_t begin, std::uint64_t end) noexcept
      : file_(file), begin_(begin), end_(end) {}

  [[nodiscard]] std::uint64_t End() const noexcept { return end_; }

  // The byte at file offset `at`; none outside the range or when the file
  // does not give it.
  [[nodiscard]] std::optional<std::uint8_t> At(std::uint64_t at) noexcept {
    if (at < begin_ || at >= end_ || !Hold(at)) return std::nullopt;
    return window_[static_cast<std::size_t>(at - windowStart_)];
  }

  // The offset of the first `value` at or after `at` in the range.
  [[nodiscard]] std::optional<std::uint64_t> Find(std::uint8_t value, std::uint64_t at) noexcept {
    while (at >= begin_ && at < end_ && Hold(at)) {
      const auto skip = static_cast<std::size_t>(at - windowStart_);
      const std::uint8_t* const from = window_.data() + skip;
      const std::size_t n = windowLength_ - skip;
      if (const void* hit = std::memchr(from, value, n)) {
        return at + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - from);
      }
      at += n;
    }
    return std::nullopt;
  }

 private:
  // Makes the window hold `at` (inside the range); false when the file does
  // not give that byte. The file's own read-ahead is left to the directory
  // reads around: a JPEG lies apart from them, and its end further still.
  [[nodiscard]] bool Hold(std::uint64_t at) noexcept {
    if (at >= windowStart_ && at - windowStart_ < windowLength_) return true;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), end_ - at));
    file_.Seek(at);
    windowStart_ = at;
    windowLength_ = file_.ReadAside(window_.data(), want);
    return windowLength_ > 0;
  }

  SourceFile& file_;
  std::uint64_t begin_;
  std::uint64_t end_;
  std::array<std::uint8_t, 4096> window_;  // filled before it is read
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

// The marker at `at` (FF, any fill bytes FF, then the marker's code);
// `at` moves past it. None when a byte other than FF stands there, or the
// range ends.
[[nodiscard]] std::optional<std::uint8_t> ReadMarker(RangeBytes& bytes, std::uint64_t& at) {
  if (bytes.At(at) != kMarkerByte) return std::nullopt;
  std::optional<std::uint8_t> code;
  do {
    ++at;
    code = bytes.At(at);
  } while (code == kMarkerByte);
  if (!code || *code == kStuffed) return std::nullopt;
  ++at;
  return code;
}

// Moves `at`, just past a marker, past that marker's segment: its length
// field counts itself and what follows. A length shorter than the field
// itself is taken as the field alone, as decoders skip such a segment. False
// when the segment runs past the range.
[[nodiscard]] bool SkipSegment(RangeBytes& bytes, std::uint8_t marker, std::uint64_t& at) {
  if (StandsAlone(marker)) return true;
  const std::optional<std::uint8_t> high = bytes.At(at);
  const std::optional<std::uint8_t> low = bytes.At(at + 1);
  if (!high || !low) return false;
  const unsigned length = std::max((unsigned{*high} << 8) | *low, 2u);
  if (!RangeFits(at, length, bytes.End())) return false;
  at += length;
  return true;
}

// From `at`, just past the frame header's segment: on through the tables
// to the first scan, then through the coded data, where the first marker
// that is neither a restart nor a stuffed FF 00 ends the image (EOI) or
// starts a segment (the tables and further scans of a progressive JPEG).
[[nodiscard]] bool ReachesEnd(RangeBytes& bytes, std::uint64_t at) {
  for (;;) {
    const std::optional<std::uint8_t> marker = ReadMarker(bytes, at);
    if (!marker || *marker == kSoi) return false;
    if (*marker == kEoi) return true;
    if (!SkipSegment(bytes, *marker, at)) return false;
    if (*marker == kSos) break;
  }
  for (;;) {
    const std::optional<std::uint64_t> ff = bytes.Find(kMarkerByte, at);
    if (!ff) return false;
    // FF, any fill bytes FF, then what the FF stands for.
    at = *ff + 1;
    std::optional<std::uint8_t> code = bytes.At(at);
    while (code == kMarkerByte) code = bytes.At(++at);
    if (!code) return false;
    ++at;
    if (*code == kStuffed || StandsAlone(*code)) continue;
    if (*code == kEoi) return true;
    if (*code == kSoi || !SkipSegment(bytes, *code, at)) return false;
  }
}

}  // namespace

const char* MissingMarkerOf(JpegFlaw flaw) noexcept {
  switch (flaw) {
    case JpegFlaw::kNone: return "";
    case JpegFlaw::kNoStart: return "SOI";
    case JpegFlaw::kNoFrame: return "SOF";
    case JpegFlaw::kNoEnd: return "EOI";
  }
  return "";
}

JpegFlaw FindJpegFlaw(SourceFile& file, std::uint64_t offset, std::uint64_t length) {
  if (!RangeFits(offset, length, file.Size())) return JpegFlaw::kNoStart;
  const std::uint64_t end = offset + length;
  RangeBytes bytes(file, offset, end);
  if (bytes.At(offset) != kMarkerByte || bytes.At(offset + 1) != kSoi) return JpegFlaw::kNoStart;

  // The segments from SOI to the frame header; tables and application data
  // may come first, a scan or the end may not. They are followed no further
  // than a long JPEG is read.
  const std::uint64_t walkEnd = offset + std::min(length, kMaxScannedJpegBytes);
  std::uint64_t at = offset + 2;
  for (;;) {
    if (at >= walkEnd) return JpegFlaw::kNoFrame;
    const std::optional<std::uint8_t> marker = ReadMarker(bytes, at);
    if (!marker || *marker == kSos || *marker == kEoi || *marker == kSoi) return JpegFlaw::kNoFrame;
    if (!SkipSegment(bytes, *marker, at)) return JpegFlaw::kNoFrame;
    if (IsFrameHeader(*marker)) break;
  }

  // The end: a JPEG that fills its range ends in EOI. One that does not may
  // be followed by padding, so it is read on to where its data ends.
  if (end - 2 >= at && bytes.At(end - 2) == kMarkerByte && bytes.At(end - 1) == kEoi) {
    return JpegFlaw::kNone;
  }
  if (length > kMaxScannedJpegBytes) return JpegFlaw::kNoEnd;
  return ReachesEnd(bytes, at) ? JpegFlaw::kNone : JpegFlaw::kNoEnd;
}

}  // namespace mendora
