// The read-back of a repaired copy: a copy as the repair wrote it passes; one
// whose directories or moved values run past its end, or whose pointers name
// a directory met before, is refused with what is wrong. A value the repair
// left as the source had it is not judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "io/SourceFile.h"
#include "rebuild/Rebuild.h"
#include "rebuild/RepairCheck.h"
#include "tests/rebuild/RepairRun.h"
#include "tests/support/ZefFixture.h"

namespace mendora {
namespace {

using namespace test;

TEST(RepairCheckTest, RefusesWhatNoReaderCouldRead) {
  ZefRecipe recipe;
  recipe.preview = TestPreview();
  const RepairRun run = RunRepair(RebuildLevel1, BuildZef(recipe).bytes);
  ASSERT_TRUE(run.output.has_value());
  const std::vector<std::uint8_t> repaired = *run.output;
  const DirectoryView ifd0 = DirectoryAt(repaired, 8);
  const std::uint32_t nextField = ifd0.TableEnd() - 4;
  const std::uint32_t exif = ifd0.Find(34665)->value;
  const std::uint32_t makerNote = DirectoryAt(repaired, exif).Find(37500)->value;
  const auto index = [&](std::uint16_t tag) {
    const std::vector<Entry>& entries = DirectoryAt(repaired, makerNote).entries;
    return static_cast<std::uint32_t>(
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.tag == tag; }) -
        entries.begin());
  };
  const auto pastEnd = [&](std::vector<std::uint8_t>& bytes) {
    SetEntryValue(bytes, makerNote, 0xB02C, static_cast<std::uint32_t>(bytes.size()) + 16);
  };

  const struct {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::string_view fault;
    KeptValues kept = {};
  } rows[] = {
      {"as repaired", [](auto&) {}, ""},
      // The SubIFDs entry keeps the source's type and count; the raw-image
      // directory is the one its value field names, as for the probe.
      {"SubIFDs of type IFD (13)", [](auto& bytes) { PutU16(bytes, EntryPosition(bytes, 8, 330) + 2, 13); }, ""},
      {"SubIFDs with a count of 2", [](auto& bytes) { PutU32(bytes, EntryPosition(bytes, 8, 330) + 4, 2); }, ""},
      {"IFD1 past the end",
       [&](auto& bytes) { PutU32(bytes, nextField, static_cast<std::uint32_t>(bytes.size()) + 16); },
       "the repaired copy's IFD1 runs past its end"},
      {"IFD1 names the Exif IFD", [&](auto& bytes) { PutU32(bytes, nextField, exif); },
       "the repaired copy's directories overlap one another"},
      {"IFD1 names the middle of the Exif IFD", [&](auto& bytes) { PutU32(bytes, nextField, exif + 12); },
       "the repaired copy's directories overlap one another"},
      {"IFD1 names IFD0", [&](auto& bytes) { PutU32(bytes, nextField, 8); },
       "the repaired copy's directories overlap one another"},
      {"the interoperability IFD past the end",
       [&](auto& bytes) { SetEntryValue(bytes, exif, 40965, static_cast<std::uint32_t>(bytes.size()) - 4); },
       "the repaired copy's interoperability IFD runs past its end"},
      {"the interoperability IFD names the MakerNote's directory",
       [&](auto& bytes) {
         SetEntryValue(bytes, exif, 40965, DirectoryAt(bytes, exif).Find(37500)->value);
       },
       "the repaired copy's directories overlap one another"},
      // Only the values the repair moved are judged: one it left as the
      // source had it is the source's.
      {"a moved MakerNote value past the end", pastEnd, "the repaired copy's MakerNote runs past its end"},
      {"a kept MakerNote value past the end", pastEnd, "", {makerNote, {index(0xB02C)}}},
      {"a moved MakerNote value past the end, others kept", pastEnd,
       "the repaired copy's MakerNote runs past its end", {makerNote, {index(0xB02A), index(0xB04C)}}},
      // What was kept belongs to the directory the repair wrote, not to one
      // a pointer names elsewhere.
      {"a kept MakerNote value past the end, kept in a directory elsewhere", pastEnd,
       "the repaired copy's MakerNote runs past its end", {makerNote + 12, {index(0xB02C)}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint8_t> bytes = repaired;
    row.change(bytes);
    TempDir dir;
    WriteFileBytes(dir / "copy.zef", bytes);
    const auto copy = SourceFile::Open(dir / "copy.zef");
    ASSERT_TRUE(copy);
    EXPECT_EQ(FindRepairFault(*copy, row.kept), row.fault);
  }
}

}  // namespace
}  // namespace mendora
