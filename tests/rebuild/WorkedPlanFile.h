#pragma once
// A small source laid out with round numbers so that a plan can be checked
// against values worked out by hand:
//   IFD0 at 8 (Make 5, Model 10, Software 16, DateTime 20 bytes of strings)
//   PrintIM data at 1000, 200 bytes; SubIFDs names 1200, the end of it
//   Exif IFD at 3000, its data ending at 3500 (block 500)
//   MakerNote at 5000, its data ending at 9000 (block 4000)
//   interoperability IFD at 9600, two entries
//   IFD1 at 10000, its data ending at 10300 (block 300); 513/514 as given
//   private data at 20000, raw-image directory (35 entries) at 20106

#include <cstdint>
#include <vector>

namespace mendora::test {

struct WorkedPlanRecipe {
  std::uint32_t thumbnailOffset = 9000;
  std::uint32_t thumbnailLength = 500;
  bool emptyGpsEntryAtIndex3 = false;  // IFD0 entry 3: GPS pointer with count 0
  bool gpsIfd = false;                 // a GPS pointer to a GPS IFD at 9800 (block 100)
};

inline constexpr std::uint32_t kWorkedPrivateDataOffset = 20000;
inline constexpr std::uint32_t kWorkedRawIfdOffset = 20106;
inline constexpr std::uint32_t kWorkedFileSize = 21000;

[[nodiscard]] std::vector<std::uint8_t> BuildWorkedPlanFile(const WorkedPlanRecipe& recipe);

}  // namespace mendora::test
