#pragma once
// The constant tables of the level-2 MakerNote patch: the picture-style names
// and the full image size by camera model.

#include <cstdint>
#include <iterator>
#include <string_view>

namespace mendora {

// Picture-style names by the MakerNote's style index (entry 0xB029), written
// into the style-name field (entry 0xB020) with a terminating NUL.
inline constexpr std::string_view styleNames[] = {
    "Standard", "Vivid",  "Neutral",   "Clear",        "Deep", "Light",  "Portrait",
    "Landscape", "Sunset", "Nightview", "Autumnleaves", "BW",   "Sepia",
};
inline constexpr std::uint32_t kLastStyleIndex = std::size(styleNames) - 1;

// The camera models whose full image size the patch knows, by the model code
// that each stores in MakerNote entry 0xB001 (compared as whole 32-bit
// numbers), with the size group each belongs to. These four are the model
// codes of the camera models concerned; any other code gets the size 0 x 0.
enum class SizeGroup { A, B, C };
struct CameraModel {
  std::uint32_t modelCode;
  SizeGroup group;
};
inline constexpr CameraModel kCameraModels[] = {
    {0x80000311, SizeGroup::A},
    {0x80000312, SizeGroup::A},
    {0x80000321, SizeGroup::B},
    {0x80000331, SizeGroup::C},
};

// The full image size written into entry 0xB02B: shorter side (rows) first,
// then the longer side (columns). A group's first row whose width condition
// matches rawImageWidth wins; kAnyWidth matches every width.
inline constexpr std::uint32_t kAnyWidth = 0;
struct FullSizeRow {
  SizeGroup group;
  std::uint32_t rawImageWidth;  // kAnyWidth or the one width this row is for
  std::uint32_t first;
  std::uint32_t second;
};
inline constexpr FullSizeRow fullSizeTable[] = {
    {SizeGroup::A, 6048, 4000, 6000},
    {SizeGroup::A, kAnyWidth, 2624, 3936},
    {SizeGroup::B, 8000, 5304, 7952},
    {SizeGroup::B, kAnyWidth, 3448, 5168},
    {SizeGroup::C, kAnyWidth, 3684, 5472},
};

struct FullSize {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

// The size for a model code and raw width; 0 x 0 for a code not in the table.
[[nodiscard]] constexpr FullSize LookupFullSize(std::uint32_t modelCode,
                                                std::uint32_t rawImageWidth) noexcept {
  for (const CameraModel& model : kCameraModels) {
    if (model.modelCode != modelCode) continue;
    for (const FullSizeRow& row : fullSizeTable) {
      if (row.group == model.group &&
          (row.rawImageWidth == kAnyWidth || row.rawImageWidth == rawImageWidth)) {
        return {row.first, row.second};
      }
    }
  }
  return {};
}

}  // namespace mendora
