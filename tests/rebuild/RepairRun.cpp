/*
 * Runs a rebuild on bytes given in memory and hands back what it left behind, then offers checks
 * on such results. RunRepair gathers the code, reason, output and folder listing into a RepairRun,
 * which ExpectCleanFailure judges as a whole. The other checks take the output's bytes and read
 * directories out of them by offset, alone or beside the source. A failed ASSERT in a void check
 * ends just that check, and the calling test goes on.
 */
#include "tests/rebuild/RepairRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "resources/Reasons.h"
#include "tests/support/JpegFixture.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora::test {

RepairRun RunRepair(RebuildDriverFunction rebuild, const std::vector<std::uint8_t>& source,
                    const std::string& sourceName) {
  TempDir dir;
  WriteFileBytes(dir / sourceName, source);
  RepairRun run;
  const RebuildResult result = rebuild(dir / kOutputName, dir / sourceName, nullptr);
  run.code = result.code;
  run.reason = result.reason;
  // Every failure gives a reason of the table, which has it in Japanese too.
  if (result.code != ResultCode::kSuccess) {
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, and this function must
    // return its RepairRun.
    EXPECT_TRUE(IsReason(result.reason)) << result.reason;
  }
  run.destinationFailed = result.destinationFailed;
  run.sourceUnchanged = ReadFileBytes(dir / sourceName) == source;
  // Without an output file `output` stays without a value, which a test can tell from an empty
  // file.
  if (std::filesystem::exists(dir / kOutputName)) run.output = ReadFileBytes(dir / kOutputName);
  run.folder = dir.List();
  return run;
}

const std::vector<std::uint8_t>& TestPreview() {
  // Encoded on the first call and kept, so later calls hand out the same vector.
  static const std::vector<std::uint8_t> preview = EncodeJpeg(1280, 960, [](std::uint32_t x, std::uint32_t y) {
    // The product is cut to its low 8 bits: x = 70, y = 5 gives (10 ^ 1) * 37 = 407, kept as 151.
    // The other two channels need no cut, as they reach at most 255 and 239.
    const auto wave = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * 37);
    return Rgb{static_cast<std::uint8_t>(x / 5), wave, static_cast<std::uint8_t>(y / 4)};
  });
  return preview;
}

void ExpectCleanFailure(const RepairRun& run, ResultCode expected, FailedSide side) {
  EXPECT_EQ(run.code, expected);
  EXPECT_EQ(run.destinationFailed, side == FailedSide::kDestination) << run.reason;
  EXPECT_TRUE(run.sourceUnchanged);
  // The listing includes the source itself, so the run must have used the default source name.
  EXPECT_EQ(run.folder, std::vector<std::string>{"shot.zef"}) << "no output, no temporary file";
}

std::vector<std::uint8_t> ThumbnailBytes(const std::vector<std::uint8_t>& preview, int quality) {
  auto jpeg = MakeThumbnailJpeg(preview.data(), static_cast<std::uint32_t>(preview.size()), quality);
  EXPECT_TRUE(jpeg);
  return jpeg.value_or(std::vector<std::uint8_t>{});
}

void ExpectSoundOrder(const std::vector<std::uint8_t>& output) {
  const DirectoryView ifd0 = DirectoryAt(output, 8);
  // Both entries must exist before their values are read through the pointers.
  ASSERT_NE(ifd0.Find(330), nullptr);
  ASSERT_NE(ifd0.Find(34665), nullptr);
  EXPECT_GT(ifd0.Find(330)->value, ifd0.Find(34665)->value);
  const DirectoryView ifd1 = DirectoryAt(output, ifd0.next);
  EXPECT_LE(ifd1.entries.size(), 16u);
  ASSERT_FALSE(ifd1.entries.empty());
  EXPECT_EQ(ifd1.entries[0].tag, 254);
  EXPECT_EQ(ifd1.entries[0].type, kLong);
  EXPECT_EQ(ifd1.entries[0].count, 1u);
}

void ExpectValuesInside(const std::vector<std::uint8_t>& output,
                        const std::vector<std::uint32_t>& directories) {
  for (std::uint32_t offset : directories) {
    const DirectoryView d = DirectoryAt(output, offset);
    for (const Entry& e : d.entries) {
      if (!PointsOutside(e)) continue;
      // Summed in 64 bits, as 0xFFFFFFF0 + 32 would wrap to 16 in 32 bits and pass. A value that
      // ends exactly at the end of the file counts as inside.
      EXPECT_LE(std::uint64_t{e.value} + *TypeSize(e), output.size())
          << "directory at " << offset << ", tag " << e.tag;
    }
  }
}

std::uint32_t ExpectThumbnail(const std::vector<std::uint8_t>& output, std::uint32_t offset,
                              const std::vector<std::uint8_t>& expected) {
  const std::vector<std::uint8_t> written = Slice(output, offset, expected.size());
  EXPECT_TRUE(written == expected) << "thumbnail at " << offset;
  const auto image = DecodeJpeg(written);
  EXPECT_TRUE(image.has_value());
  if (image) {
    EXPECT_EQ(image->width, 160u);
    EXPECT_EQ(image->height, 120u);
  }
  return offset + static_cast<std::uint32_t>(expected.size());
}

void ExpectTailMatches(const std::vector<std::uint8_t>& output,
                       const std::vector<std::uint8_t>& source, std::uint32_t from,
                       const std::vector<std::uint32_t>& changed) {
  // Equal sizes come first, since the loop reads both vectors at the same index.
  ASSERT_EQ(output.size(), source.size());
  std::size_t mismatches = 0;
  for (std::size_t i = from; i < source.size(); ++i) {
    const bool isChanged = std::find(changed.begin(), changed.end(), i) != changed.end();
    // Every unlisted difference is counted, but only the first five are reported by position; the
    // total is checked after the loop.
    if (!isChanged && output[i] != source[i] && ++mismatches <= 5) {
      ADD_FAILURE() << "tail byte " << i << " differs";
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

void ExpectZeros(const std::vector<std::uint8_t>& output, std::uint32_t from, std::uint32_t to) {
  // The length is an unsigned difference, so `from` must not exceed `to`.
  const auto bytes = Slice(output, from, to - from);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
      << "zeros expected in [" << from << ", " << to << ")";
}

void ExpectSameValueBytes(const std::vector<std::uint8_t>& output, std::uint32_t outOffset,
                          const std::vector<std::uint8_t>& source, std::uint32_t srcOffset,
                          const std::vector<std::uint16_t>& skipTags) {
  const DirectoryView out = DirectoryAt(output, outOffset);
  const DirectoryView src = DirectoryAt(source, srcOffset);
  ASSERT_EQ(out.entries.size(), src.entries.size());
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    const Entry& o = out.entries[i];
    const Entry& s = src.entries[i];
    EXPECT_EQ(o.tag, s.tag);
    // The tag is compared even for a skipped entry; its type, count and value are not.
    if (std::find(skipTags.begin(), skipTags.end(), o.tag) != skipTags.end()) continue;
    EXPECT_EQ(o.type, s.type) << "tag " << o.tag;
    EXPECT_EQ(o.count, s.count) << "tag " << o.tag;
    // An inline value names no bytes elsewhere, so the value field itself must be equal.
    if (!PointsOutside(s)) {
      EXPECT_EQ(o.value, s.value) << "inline value of tag " << o.tag;
      continue;
    }
    // The two offsets may differ; the bytes they lead to may not.
    EXPECT_EQ(Slice(output, o.value, *TypeSize(o)), Slice(source, s.value, *TypeSize(s)))
        << "bytes named by tag " << o.tag;
  }
}

}  // namespace mendora::test
