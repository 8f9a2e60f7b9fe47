#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "io/WriteHooks.h"
#include "resources/Reasons.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/FaultyDisk.h"
#include "tests/support/TiffBuilder.h"
#include "tests/thumbnail/TestPreviews.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

using test::Entry;
using test::kLong;
using test::ReadFileBytes;
using test::TempDir;
using test::TiffBuilder;

constexpr std::uint32_t kPreviewAt = 0x400;
constexpr std::uint32_t kThumbnailOffset = 0x1000;
constexpr std::uint8_t kPrefixByte = 0x5A;

// A source whose IFD0 names `preview` through 513/514.
TiffBuilder SourceWith(const std::vector<std::uint8_t>& preview) {
  TiffBuilder b;
  b.Ifd(8, {{256, kLong, 1, 1280},
            {513, kLong, 1, kPreviewAt},
            {514, kLong, 1, static_cast<std::uint32_t>(preview.size())}})
      .Bytes(kPreviewAt, preview);
  return b;
}

const std::vector<std::uint8_t>& Preview() {
  static const auto preview = test::DetailedPreview();
  return preview;
}

// Thumbnail bytes of Preview() at each quality, made through the public
// conversion.
const std::map<int, std::vector<std::uint8_t>>& Thumbnails() {
  static const auto thumbnails = [] {
    std::map<int, std::vector<std::uint8_t>> out;
    for (const int q : {90, 75, 60, 45, 30}) {
      auto jpeg = MakeThumbnailJpeg(Preview().data(), static_cast<std::uint32_t>(Preview().size()), q);
      EXPECT_TRUE(jpeg);
      out[q] = jpeg.value_or(std::vector<std::uint8_t>{});
    }
    return out;
  }();
  return thumbnails;
}

std::uint32_t SizeAt(int quality) {
  return static_cast<std::uint32_t>(Thumbnails().at(quality).size());
}

// An output holding `prefix` bytes of kPrefixByte, standing at its end.
std::unique_ptr<OutputFile> OutputWithPrefix(const std::filesystem::path& path, std::uint64_t prefix) {
  auto out = OutputFile::Create(path, OutputFile::Mode::kCreateExclusive);
  EXPECT_NE(out, nullptr);
  const std::vector<std::uint8_t> bytes(prefix, kPrefixByte);
  EXPECT_TRUE(out->Write(bytes.data(), bytes.size()));
  return out;
}

class ThumbnailStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(SizeAt(90), SizeAt(75));
    ASSERT_GT(SizeAt(75), SizeAt(60));
    ASSERT_GT(SizeAt(60), SizeAt(45));
    ASSERT_GT(SizeAt(45), SizeAt(30));
    SourceWith(Preview()).WriteTo(source_);
  }

  // Runs the step on an output of `prefix` bytes; returns its result and
  // leaves the output's bytes in `written_`.
  bool Run(std::uint64_t prefix, std::uint32_t offset, std::uint32_t length) {
    auto out = OutputWithPrefix(outDir_ / "out.zef", prefix);
    const auto source = SourceFile::Open(source_);
    EXPECT_NE(source, nullptr);
    std::string_view reason;
    const bool ok = source != nullptr && WriteThumbnail(*out, *source, offset, length, &reason);
    reason_ = reason;
    endPosition_ = out->Tell();
    EXPECT_TRUE(out->Close());
    written_ = ReadFileBytes(outDir_ / "out.zef");
    return ok;
  }

  // The output is exactly the prefix: the step wrote nothing.
  void ExpectOutputUntouched(std::uint64_t prefix) {
    EXPECT_EQ(endPosition_, prefix);
    EXPECT_EQ(written_, std::vector<std::uint8_t>(prefix, kPrefixByte));
  }

  // The only thing in the source's folder is the source itself.
  void ExpectNoTemporaryFile() {
    EXPECT_EQ(dir_.List(), std::vector<std::string>{source_.filename().string()});
  }

  TempDir dir_;
  TempDir outDir_;
  std::filesystem::path source_ = dir_ / "x.zef";
  std::vector<std::uint8_t> written_;
  std::uint64_t endPosition_ = 0;
  std::string reason_;  // the step's, when it failed
};

struct ScheduleCase {
  std::string name;
  std::uint32_t (*length)();
  int quality;  // 0: the step fails
};

TEST_F(ThumbnailStepTest, LowersQualityUntilTheThumbnailFitsItsArea) {
  const ScheduleCase cases[] = {
      {"LargeArea", [] { return 1u << 20; }, 90},
      {"ExactlyQ90", [] { return SizeAt(90); }, 90},
      {"BetweenQ60AndQ75", [] { return (SizeAt(60) + SizeAt(75)) / 2; }, 60},
      {"ExactlyQ30", [] { return SizeAt(30); }, 30},
      // Even the smallest would overwrite what follows the area.
      {"BelowQ30", [] { return SizeAt(30) - 1; }, 0},
  };
  const std::uint64_t prefix = kThumbnailOffset;
  for (const ScheduleCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove(outDir_ / "out.zef");
    const bool ok = Run(prefix, kThumbnailOffset, k.length());
    ExpectNoTemporaryFile();
    if (k.quality == 0) {
      EXPECT_FALSE(ok);
      ExpectOutputUntouched(prefix);
      continue;
    }
    ASSERT_TRUE(ok);
    const auto& jpeg = Thumbnails().at(k.quality);
    EXPECT_EQ(endPosition_, kThumbnailOffset + jpeg.size());
    ASSERT_EQ(written_.size(), kThumbnailOffset + jpeg.size());
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), written_.begin() + kThumbnailOffset));
  }
}

struct PaddingCase {
  std::string name;
  std::uint64_t prefix;
  std::uint32_t (*length)();
  int quality;
};

TEST_F(ThumbnailStepTest, PadsWithZerosUpToTheAreaAndStartsLateOutputsWhereTheyStand) {
  const PaddingCase cases[] = {
      {"TenBytesBefore", kThumbnailOffset - 10, [] { return 1u << 20; }, 90},
      {"AtTheArea", kThumbnailOffset, [] { return 1u << 20; }, 90},
      {"FarBefore", 8, [] { return 1u << 20; }, 90},
      // Three bytes past the area's start: the JPEG starts there, and must
      // still end inside the area, so q90 (exactly the area) no longer fits.
      {"PastTheStart", kThumbnailOffset + 3, [] { return SizeAt(90); }, 75},
  };
  for (const PaddingCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove(outDir_ / "out.zef");
    ASSERT_TRUE(Run(k.prefix, kThumbnailOffset, k.length()));
    const auto& jpeg = Thumbnails().at(k.quality);
    const std::uint64_t start = std::max<std::uint64_t>(k.prefix, kThumbnailOffset);
    ASSERT_EQ(written_.size(), start + jpeg.size());
    EXPECT_EQ(endPosition_, start + jpeg.size());
    for (std::uint64_t i = 0; i < start; ++i) {
      ASSERT_EQ(written_[i], i < k.prefix ? kPrefixByte : 0) << "byte " << i;
    }
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), written_.begin() + static_cast<std::ptrdiff_t>(start)));
  }
}

// The step makes its attempts in memory: whatever stands beside the source
// under the name an older build used for its temporary file ("x.zef.$$$",
// possibly left by a killed run) neither blocks the step nor is touched.
TEST_F(ThumbnailStepTest, OldTemporaryNamesBesideTheSourceAreIgnoredAndLeftAlone) {
  const std::vector<std::uint8_t> theirs = {'m', 'i', 'n', 'e'};
  test::WriteFileBytes(dir_ / "x.zef.$$$", theirs);
  EXPECT_TRUE(Run(100, kThumbnailOffset, 1u << 20));
  EXPECT_EQ(ReadFileBytes(dir_ / "x.zef.$$$"), theirs);

#if !defined(_WIN32)
  std::filesystem::remove(dir_ / "x.zef.$$$");
  std::filesystem::create_symlink(dir_ / "target", dir_ / "x.zef.$$$");
  std::filesystem::remove(outDir_ / "out.zef");
  EXPECT_TRUE(Run(100, kThumbnailOffset, 1u << 20));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "x.zef.$$$"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "target"));
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"x.zef", "x.zef.$$$"}));
#endif
}

struct BadSourceCase {
  std::string name;
  TiffBuilder (*source)();
  std::string reason;
};

TEST_F(ThumbnailStepTest, UnusablePreviewFailsWithOutputUntouchedAndNoTemporaryFile) {
  const std::string noPreview = "IFD0 names no preview that lies inside the file";
  const std::string undecodable = "the preview cannot be decoded into a thumbnail";
  const BadSourceCase cases[] = {
      {"No514", [] { return TiffBuilder().Ifd(8, {{513, kLong, 1, kPreviewAt}}).Bytes(kPreviewAt, Preview()); },
       noPreview},
      {"Length0",
       [] { return TiffBuilder().Ifd(8, {{513, kLong, 1, kPreviewAt}, {514, kLong, 1, 0}}).Bytes(kPreviewAt, Preview()); },
       noPreview},
      {"NotAJpeg", [] { return SourceWith(std::vector<std::uint8_t>(3000, 0x42)); },
       undecodable + " (Not a JPEG file: starts with 0x42 0x42)"},
      {"CutBeforeImageData",
       [] {
         const auto& p = Preview();
         return SourceWith({p.begin(), p.begin() + static_cast<std::ptrdiff_t>(test::FindMarker(p, 0xDA))});
       },
       undecodable + " (Premature end of JPEG file)"},
      {"PreviewPastEnd", [] { return SourceWith(Preview()).Truncate(kPreviewAt + 100); }, noPreview},
      {"RunawayScanCount", [] { return SourceWith(test::BareScansPreview(1024, 1000)); },
       undecodable + " (Inconsistent progression sequence for component 0 coefficient 0)"},
  };
  for (const BadSourceCase& k : cases) {
    SCOPED_TRACE(k.name);
    k.source().WriteTo(source_);
    std::filesystem::remove(outDir_ / "out.zef");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Run(100, kThumbnailOffset, 1u << 20));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the library printed nothing";
    EXPECT_EQ(reason_, k.reason);
    EXPECT_TRUE(IsReason(reason_)) << "a reason of the table";
    ExpectOutputUntouched(100);
    ExpectNoTemporaryFile();
  }
}

// The step reads the source it is given, open: a name that has meanwhile
// gone, or names an unusable file, does not matter.
TEST_F(ThumbnailStepTest, ReadsTheOpenSourceNotItsName) {
#if defined(_WIN32)
  // Windows keeps the name of a file that is open (its deletion waits for
  // the last handle), so no other file can take that name meanwhile.
  GTEST_SKIP() << "an open file's name cannot be given to another file";
#endif
  const auto source = SourceFile::Open(source_);
  ASSERT_NE(source, nullptr);
  std::filesystem::remove(source_);
  SourceWith(std::vector<std::uint8_t>(3000, 0x42)).WriteTo(source_);
  auto out = OutputWithPrefix(outDir_ / "out.zef", kThumbnailOffset);
  ASSERT_TRUE(WriteThumbnail(*out, *source, kThumbnailOffset, 1u << 20));
  EXPECT_TRUE(out->Close());
  const std::vector<std::uint8_t> written = ReadFileBytes(outDir_ / "out.zef");
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + kThumbnailOffset, written.end()),
            Thumbnails().at(90));
}

TEST_F(ThumbnailStepTest, PreviewCutInsideItsImageDataStillGivesAThumbnail) {
  const auto& p = Preview();
  const std::size_t sos = test::FindMarker(p, 0xDA);
  SourceWith({p.begin(), p.begin() + static_cast<std::ptrdiff_t>(sos + (p.size() - sos) / 3)}).WriteTo(source_);
  ASSERT_TRUE(Run(kThumbnailOffset, kThumbnailOffset, 1u << 20));
  const std::vector<std::uint8_t> jpeg(written_.begin() + kThumbnailOffset, written_.end());
  const auto thumb = test::DecodeJpeg(jpeg);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width, 160u);
  ExpectNoTemporaryFile();
}

TEST_F(ThumbnailStepTest, FailedOutputWritesFailTheStep) {
  // Fails in the padding, and in the middle of the JPEG.
  for (const std::size_t budget : {std::size_t{50}, std::size_t{kThumbnailOffset + 100}}) {
    SCOPED_TRACE(budget);
    std::filesystem::remove(outDir_ / "out.zef");
    auto out = OutputWithPrefix(outDir_ / "out.zef", 40);
    test::FaultyDisk hooks({test::FaultKind::kNoSpace, budget});
    ScopedWriteHooks scoped(hooks);
    const auto source = SourceFile::Open(source_);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(WriteThumbnail(*out, *source, kThumbnailOffset, 1u << 20));
    ExpectNoTemporaryFile();
  }
}

}  // namespace
}  // namespace mendora
