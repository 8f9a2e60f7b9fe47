// The check's findings beyond the probe: what runs past the end of a cut
// copy, previews and thumbnails that do not decode; why the probe refuses a
// file; whether a JPEG decodes.

#include <functional>

#include <gtest/gtest.h>

#include "io/LittleEndian.h"
#include "probe/FileCheck.h"
#include "probe/FileProbe.h"
#include "thumbnail/JpegCheck.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/SoundZef.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

constexpr FindingKind kPastEnd = FindingKind::kPastEnd;

struct DamageCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  std::vector<CheckFinding> findings;
};

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::uint32_t size) {
  bytes.resize(size);
  return bytes;
}

const test::ZefFile kSound = test::BuildSoundZef();

std::vector<DamageCase> DamageCases() {
  return {
      {"sound", [] { return kSound.bytes; }, {}},
      {"cut inside the raw data",
       [] { return Cut(kSound.bytes, kSound.rawDataOffset + 100); },
       {{kPastEnd, "strip 0 of the SubIFD"}}},
      {"cut inside the preview",
       [] { return Cut(kSound.bytes, kSound.previewOffset + 10); },
       {{kPastEnd, "the preview JPEG"}, {kPastEnd, "strip 0 of the SubIFD"}}},
      {"cut inside the thumbnail area",
       [] { return Cut(kSound.bytes, kSound.thumbnailOffset + 100); },
       {{kPastEnd, "the value of tag 50740 in IFD0"},
        {kPastEnd, "the preview JPEG"},
        {kPastEnd, "the SubIFD"},
        {kPastEnd, "the private data directory"},
        {kPastEnd, "the thumbnail JPEG"}}},
      {"cut inside IFD0", [] { return Cut(kSound.bytes, 40); }, {{kPastEnd, "IFD0"}}},
      {"an Exif value past the end",
       [] {
         std::vector<std::uint8_t> bytes = kSound.bytes;
         // The fourth Exif entry, 36867 (ASCII, 20 bytes).
         StoreU32(bytes.data() + kSound.exifOffset + 2 + 12 * 3 + 8, 0xFFFFFF00);
         return bytes;
       },
       {{kPastEnd, "the value of tag 36867 in the Exif IFD"}}},
      {"IFD1 past the end",
       [] {
         test::ZefRecipe recipe;
         recipe.ifd1Damage = test::Ifd1Damage::PastEnd;
         return test::BuildSoundZef(recipe).bytes;
       },
       {{kPastEnd, "IFD1"}}},
      {"a preview cut in half",
       [] {
         test::ZefRecipe recipe;
         recipe.preview = test::SmallPreview(256, 192);
         recipe.preview.resize(recipe.preview.size() / 2);
         return test::BuildSoundZef(recipe).bytes;
       },
       {{FindingKind::kPreviewUndecodable, ""}}},
      {"junk in the thumbnail area",
       [] {
         test::ZefRecipe recipe;
         recipe.sound = true;
         recipe.preview = test::SmallPreview();
         return test::BuildZef(recipe).bytes;
       },
       {{FindingKind::kThumbnailUndecodable, ""}}},
  };
}

TEST(FileCheckTest, FindDamage) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<std::uint8_t> bytes = c.file();
    test::WriteFileBytes(dir / "a.zef", bytes);
    EXPECT_EQ(FindDamage(dir / "a.zef"), c.findings);
    EXPECT_EQ(test::ReadFileBytes(dir / "a.zef"), bytes) << "read only";
  }
  EXPECT_TRUE(FindDamage("/nonexistent/a.zef").empty());
}

// The check's one-opening diagnosis gives the probe's own verdict, file by
// file, and refuses exactly the files the probe refuses.
TEST(FileCheckTest, DiagnoseDeeplyAgreesWithTheProbe) {
  const auto candidate = [](std::uint32_t sub, std::uint32_t exif, std::uint32_t ifd1,
                            std::initializer_list<std::uint8_t> ifd1Bytes) {
    test::TiffBuilder b;
    b.Ifd(8, {{330, test::kLong, 1, sub}, {34665, test::kLong, 1, exif}}, ifd1);
    if (ifd1 != 0 && ifd1 < 0x1000) b.Bytes(ifd1, ifd1Bytes);
    return b.MinSize(0x1000).Build();
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } files[] = {
      {"sound fixture", kSound.bytes},
      {"level-1 fixture", test::BuildZef({}).bytes},
      {"sound order", candidate(0x900, 0x800, 0x600, {})},
      {"equal offsets, level-1 IFD1", candidate(0x800, 0x800, 0x600, {0x10, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"16 entries", candidate(0x700, 0x800, 0x600, {0x10, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"17 entries", candidate(0x700, 0x800, 0x600, {0x11, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"2 entries", candidate(0x700, 0x800, 0x600, {0x02, 0, 0xFE, 0, 4, 0, 1, 0})},
      {"SHORT type", candidate(0x700, 0x800, 0x600, {0x02, 0, 0xFE, 0, 3, 0, 1, 0})},
      {"IFD1 at 0", candidate(0x700, 0x800, 0, {})},
      {"IFD1 past the end", candidate(0x700, 0x800, 0x100000, {})},
      {"IFD1 4 bytes before the end", candidate(0x700, 0x800, 0xFFC, {})},
      {"big-endian", test::TiffBuilder().Header("MM", 42, 8).MinSize(64).Build()},
      {"seven bytes", test::TiffBuilder().Truncate(7).Build()},
      {"no 34665", test::TiffBuilder().Ifd(8, {{330, test::kLong, 1, 0x100}}).MinSize(0x200).Build()},
      {"IFD0 cut after 330 and 34665",
       test::TiffBuilder()
           .Ifd(8, {{330, test::kLong, 1, 0x700}, {34665, test::kLong, 1, 0x800}, {1, 1, 1, 1}})
           .Truncate(36)
           .Build()},
  };
  TempDir dir;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    test::WriteFileBytes(dir / "a.zef", file.bytes);
    const std::unique_ptr<FileProbe> probe = FileProbe::Open(dir / "a.zef");
    const FileDiagnosis diagnosis = DiagnoseDeeply(dir / "a.zef");
    ASSERT_EQ(diagnosis.opened, probe != nullptr);
    if (probe) {
      EXPECT_EQ(diagnosis.verdict, probe->Diagnose());
    }
  }
  EXPECT_FALSE(DiagnoseDeeply(dir / "missing.zef").opened);
}

TEST(FileCheckTest, FindingsAreBounded) {
  // IFD0 of 200 entries whose values all lie past the end.
  std::vector<test::Entry> entries;
  for (std::uint16_t tag = 1000; tag < 1200; ++tag) entries.push_back({tag, test::kAscii, 100, 0x7FFFFFF0});
  TempDir dir;
  test::TiffBuilder().Ifd(8, entries).WriteTo(dir / "a.zef");
  EXPECT_EQ(FindDamage(dir / "a.zef").size(), kMaxFindings);
}

TEST(FileCheckTest, WhyProbeRefuses) {
  TempDir dir;
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string reason;
  } rows[] = {
      {"missing", [](const auto&) {}, "the file does not exist"},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "it is a folder"},
#if !defined(_WIN32)
      {"fifo", [](const auto& p) { ASSERT_TRUE(test::MakeFifo(p)); }, "it is not a regular file"},
#endif
      {"seven bytes", [](const auto& p) { test::TiffBuilder().Truncate(7).WriteTo(p); },
       "the file is shorter than 8 bytes"},
      {"big-endian", [](const auto& p) { test::TiffBuilder().Header("MM", 42, 8).MinSize(64).WriteTo(p); },
       "the file does not begin with \"II\": it is not a little-endian TIFF file"},
      {"no 330",
       [](const auto& p) { test::TiffBuilder().Ifd(8, {{34665, test::kLong, 1, 0x100}}).MinSize(0x200).WriteTo(p); },
       "IFD0 has no SubIFDs entry (tag 330)"},
      {"no 34665",
       [](const auto& p) { test::TiffBuilder().Ifd(8, {{330, test::kLong, 1, 0x100}}).MinSize(0x200).WriteTo(p); },
       "IFD0 has no Exif IFD entry (tag 34665)"},
      {"cut inside IFD0",
       [](const auto& p) {
         test::TiffBuilder().Ifd(8, {{254, test::kLong, 1, 0}, {330, test::kLong, 1, 0x100}}).Truncate(20).WriteTo(p);
       },
       "IFD0 has no SubIFDs entry (tag 330) (IFD0 is cut short by the end of the file)"},
      {"sound", [](const auto& p) { test::WriteFileBytes(p, kSound.bytes); }, ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path path =
        dir / std::string("f").append(std::to_string(n++)).append(".zef");
    row.make(path);
    EXPECT_EQ(WhyProbeRefuses(path), row.reason);
  }
  if (test::PermissionsLockFiles()) {
    test::WriteFileBytes(dir / "locked.zef", kSound.bytes);
    std::filesystem::permissions(dir / "locked.zef", std::filesystem::perms::none);
    EXPECT_EQ(WhyProbeRefuses(dir / "locked.zef"), "the file cannot be opened for reading");
  }
}

TEST(JpegCheckTest, DecodesOnlyWholeJpegs) {
  const std::vector<std::uint8_t> good = test::SmallPreview(320, 240);
  EXPECT_TRUE(JpegDecodes(good.data(), good.size()));
  const std::vector<std::uint8_t> progressive =
      test::EncodeProgressiveJpeg(test::MakeRgbImage(64, 48, [](std::uint32_t x, std::uint32_t) {
        return test::Rgb{static_cast<std::uint8_t>(x), 0, 0};
      }));
  EXPECT_TRUE(JpegDecodes(progressive.data(), progressive.size()));
  EXPECT_FALSE(JpegDecodes(good.data(), good.size() / 2)) << "premature end of data";
  std::vector<std::uint8_t> flipped = good;
  for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
  EXPECT_FALSE(JpegDecodes(flipped.data(), flipped.size())) << "corrupt entropy-coded data";
  const std::vector<std::uint8_t> junk(4096, 0x42);
  EXPECT_FALSE(JpegDecodes(junk.data(), junk.size()));
  EXPECT_FALSE(JpegDecodes(good.data(), 0));
  EXPECT_FALSE(JpegDecodes(nullptr, 10));
  // A refused picture, fatal or not, leaves nothing behind for the next one.
  EXPECT_TRUE(JpegDecodes(good.data(), good.size()));
  EXPECT_FALSE(JpegDecodes(good.data(), good.size() / 2));
  EXPECT_TRUE(JpegDecodes(progressive.data(), progressive.size()));
}

}  // namespace
}  // namespace mendora
