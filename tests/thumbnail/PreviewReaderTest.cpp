#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/SourceFile.h"
#include "tests/support/TiffBuilder.h"
#include "thumbnail/Thumbnail.h"

namespace mendora {
namespace {

using test::Entry;
using test::kLong;
using test::TempDir;
using test::TiffBuilder;

constexpr std::uint16_t kOffsetTag = 513, kLengthTag = 514;
constexpr std::uint32_t kPreviewAt = 0x200;
const std::vector<std::uint8_t> kPreview = {0xFF, 0xD8, 1, 2, 3, 4, 5, 0xFF, 0xD9};

struct ReaderCase {
  std::string name;
  TiffBuilder file;
  bool found;
};

TiffBuilder WithEntries(std::vector<Entry> entries) {
  TiffBuilder b;
  b.Ifd(8, std::move(entries)).Bytes(kPreviewAt, kPreview).Fill(kPreviewAt + 9, 16, 0xAA);
  return b;
}

std::vector<ReaderCase> Cases() {
  const auto n = static_cast<std::uint32_t>(kPreview.size());
  return {
      {"BothEntries", WithEntries({{256, kLong, 1, 7}, {kOffsetTag, kLong, 1, kPreviewAt}, {kLengthTag, kLong, 1, n}}), true},
      // Only the first of each tag counts; types and counts are not looked at.
      {"FirstOfEachTag",
       WithEntries({{kLengthTag, 3, 0, n}, {kOffsetTag, 7, 9, kPreviewAt}, {kOffsetTag, kLong, 1, 0x10}, {kLengthTag, kLong, 1, 1}}),
       true},
      // IFD0 is read at 8 whatever the header says.
      {"HeaderPointsElsewhere",
       WithEntries({{kOffsetTag, kLong, 1, kPreviewAt}, {kLengthTag, kLong, 1, n}}).Header("II", 42, 0x100),
       true},
      {"No514", WithEntries({{kOffsetTag, kLong, 1, kPreviewAt}}), false},
      {"No513", WithEntries({{kLengthTag, kLong, 1, n}}), false},
      {"LengthZero", WithEntries({{kOffsetTag, kLong, 1, kPreviewAt}, {kLengthTag, kLong, 1, 0}}), false},
      {"OffsetZero", WithEntries({{kOffsetTag, kLong, 1, 0}, {kLengthTag, kLong, 1, n}}), false},
      // The preview would run past the end of the file: refused, not decoded
      // from a part.
      {"RunsPastEnd", WithEntries({{kOffsetTag, kLong, 1, kPreviewAt}, {kLengthTag, kLong, 1, n}}).Truncate(kPreviewAt + 5), false},
      {"HugeLength", WithEntries({{kOffsetTag, kLong, 1, kPreviewAt}, {kLengthTag, kLong, 1, 0xFFFFFFF0u}}), false},
      {"OffsetPastEnd", WithEntries({{kOffsetTag, kLong, 1, 0xFFFFFFF0u}, {kLengthTag, kLong, 1, n}}), false},
      // The table is cut: 40 entries claimed in a 100-byte file.
      {"DirectoryCut", TiffBuilder().U16(8, 40).MinSize(100), false},
      {"HeaderOnly", TiffBuilder().Truncate(8), false},
  };
}

TEST(PreviewReaderTest, ReadsThePreviewNamedByTheFirstDirectory) {
  for (const ReaderCase& k : Cases()) {
    TempDir dir;
    k.file.WriteTo(dir / "x.zef");
    const auto file = SourceFile::Open(dir / "x.zef");
    ASSERT_NE(file, nullptr);
    const auto preview = ReadPreviewJpeg(*file);
    ASSERT_EQ(preview.has_value(), k.found) << k.name;
    if (k.found) {
      EXPECT_EQ(*preview, kPreview) << k.name;
    }
  }
}

// The preview comes from the open file, wherever it stands and whatever its
// name holds by now.
TEST(PreviewReaderTest, ReadsTheOpenFileNotItsName) {
#if defined(_WIN32)
  // Windows keeps the name of a file that is open (its deletion waits for
  // the last handle), so no other file can take that name meanwhile.
  GTEST_SKIP() << "an open file's name cannot be given to another file";
#endif
  TempDir dir;
  const ReaderCase found = Cases().front();
  ASSERT_TRUE(found.found);
  found.file.WriteTo(dir / "x.zef");
  const auto file = SourceFile::Open(dir / "x.zef");
  ASSERT_NE(file, nullptr);
  std::filesystem::remove(dir / "x.zef");
  TiffBuilder().Truncate(8).WriteTo(dir / "x.zef");
  file->Seek(file->Size());
  const auto preview = ReadPreviewJpeg(*file);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(*preview, kPreview);
}

}  // namespace
}  // namespace mendora
