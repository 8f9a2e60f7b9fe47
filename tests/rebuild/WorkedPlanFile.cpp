/*
 * Lays out the directories and data blocks of a small TIFF at fixed offsets through one builder,
 * then pads and returns the bytes. The recipe changes only the GPS entries and directory and the
 * thumbnail pointers, so the other offsets hold for each variant. The offsets are written by hand,
 * so a block that grows must still end before the next one starts.
 */
#include "tests/rebuild/WorkedPlanFile.h"

#include "tests/support/TiffBuilder.h"

namespace mendora::test {

std::vector<std::uint8_t> BuildWorkedPlanFile(const WorkedPlanRecipe& recipe) {
  TiffBuilder b;
  std::vector<Entry> ifd0 = {
      {271, kAscii, 5, 200},
      {272, kAscii, 10, 210},
      {305, kAscii, 16, 220},
      {306, kAscii, 20, 240},
      {274, kShort, 1, 1},
      {330, kLong, 1, 1200},
      {34665, kLong, 1, 3000},
      {50341, kUndefined, 200, 1000},
      {50740, kByte, 600, kWorkedPrivateDataOffset},
  };
  // Goes in between 305 and 306; the push_back below appends, so its index stays 3. No data is
  // written at 0xDEAD.
  if (recipe.emptyGpsEntryAtIndex3) ifd0.insert(ifd0.begin() + 3, Entry{34853, kLong, 0, 0xDEAD});
  if (recipe.gpsIfd) ifd0.push_back({34853, kLong, 1, 9800});
  b.Ifd(8, ifd0, 10000);
  b.Text(200, "Tarn").Text(210, "TW-100 II").Text(220, "Firmware 1.00.0").Text(240, "2026:12:15 10:00:00");
  b.Fill(1000, 200, 0x50);

  b.Ifd(3000, {{36867, kAscii, 20, 3480}, {37500, kUndefined, 4000, 5000}, {40965, kLong, 1, 9600}});
  b.Text(3480, "2026:12:15 10:00:00");
  b.Text(5000, "TWMN", false).Ifd(5012, {{0x0001, kUndefined, 100, 8900}});
  b.Fill(8900, 100, 0x77);
  b.Ifd(9600, {{1, kAscii, 4, 0x00383952}, {2, kUndefined, 4, 0x30303130}});
  if (recipe.gpsIfd) b.Ifd(9800, {{2, kRational, 3, 9876}});  // data ends at 9900
  b.Ifd(10000, {{254, kLong, 1, 1},
                {513, kLong, 1, recipe.thumbnailOffset},
                {514, kLong, 1, recipe.thumbnailLength},
                {282, kRational, 1, 10292}});
  b.U32(10292, 72).U32(10296, 1);

  b.Ifd(kWorkedPrivateDataOffset, {{0x0001, kLong, 1, 1}, {0x7240, kLong, 1, kWorkedRawIfdOffset - 6}});
  std::vector<Entry> raw = {{256, kLong, 1, 6048}, {257, kLong, 1, 4024}, {277, kShort, 1, 1},
                            {33422, kByte, 4, 0x02010100}};
  // Four entries are there already, so 31 fillers, 0xC000 to 0xC01E, bring the directory to 35.
  for (std::uint16_t t = 0xC000; raw.size() < 35; ++t) raw.push_back({t, kLong, 1, 0});
  b.Ifd(kWorkedRawIfdOffset, raw);
  b.MinSize(kWorkedFileSize);
  return b.Build();
}

}  // namespace mendora::test
