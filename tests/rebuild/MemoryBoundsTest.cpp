// Files whose counts and sizes claim gigabytes, read under a small address
// space: the probe, both repairs and the thumbnail conversion must see
// through the claim and end with their usual outcome, never by running out
// of memory. Each case runs in a child process under RLIMIT_AS; a failed
// C++ allocation there ends the child at once (through the new handler), so
// no code path can hide one behind a step's failure code.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "io/SourceFile.h"
#include "probe/FileProbe.h"
#include "rebuild/Rebuild.h"
#include "tests/rebuild/DirectoryBytes.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/ZefFixture.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

using namespace test;

// What the child may use in all: the test program itself takes a few tens of
// MB of it, so a single buffer sized from any of the claims below cannot fit.
constexpr rlim_t kAddressSpaceLimit = 256u << 20;
// Exit status of a child whose allocation failed.
constexpr int kAllocationFailed = 111;

struct ChildResult {
  bool exited = false;  // ended by _exit, not by a signal
  int status = 0;       // exit status, or the signal number
  std::int64_t outcome = 0;
};

// Runs `work` in a child under the address-space limit; the outcome travels
// back through a pipe.
ChildResult RunLimited(const std::function<std::int64_t()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    std::set_new_handler([] { ::_exit(kAllocationFailed); });
    const std::int64_t outcome = work();
    const bool sent = ::write(fds[1], &outcome, sizeof outcome) == sizeof outcome;
    ::_exit(sent ? 0 : 3);
  }
  ::close(fds[1]);
  ChildResult r;
  std::int64_t outcome = 0;
  const bool received = ::read(fds[0], &outcome, sizeof outcome) == sizeof outcome;
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
  r.exited = WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  if (received) r.outcome = outcome;
  return r;
}

class MemoryBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef MENDORA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
  }

  // Runs `work` limited and expects it to end normally with `expected`.
  void ExpectOutcome(const char* name, const std::function<std::int64_t()>& work,
                     std::int64_t expected) {
    SCOPED_TRACE(name);
    const ChildResult r = RunLimited(work);
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status;
    ASSERT_NE(r.status, kAllocationFailed) << "an allocation failed";
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.outcome, expected);
  }

  TempDir dir;
};

// The harness itself: a buffer past the limit ends the child through the new
// handler, so the cases below would see any allocation that failed.
TEST_F(MemoryBoundsTest, AllocationBeyondTheLimitIsCaught) {
  const ChildResult r = RunLimited([] {
    std::vector<char> big(std::size_t{kAddressSpaceLimit} * 2);
    return static_cast<std::int64_t>(big.size());
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, kAllocationFailed);
}

ZefRecipe SmallRecipe(Ifd1Damage damage) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(320, 240, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 60};
  });
  recipe.ifd1Damage = damage;
  recipe.exifExtraLength = 64;
  recipe.makerNoteExtraLength = 64;
  return recipe;
}

struct Claim {
  const char* name;
  std::function<void(ZefFile&)> edit;
  ResultCode level1;
  ResultCode level2;
};

TEST_F(MemoryBoundsTest, RepairsOfGigabyteClaimsEndWithTheirCode) {
  const Claim claims[] = {
      {"Exif value of 3 GiB",
       [](ZefFile& f) { SetEntryCount(f.bytes, f.exifOffset, 0xA420, 0xC0000000); },
       // Level 2 plans its thumbnail room beyond the private data and is
       // refused; level 1 fails copying the Exif data the source lacks.
       ResultCode::kExif, ResultCode::kNoLayout},
      {"MakerNote value of 2^30 LONGs (4 GiB, 0 in 32 bits)",
       [](ZefFile& f) {
         SetEntryCount(f.bytes, f.makerNoteOffset + 12, 0x0E00, 0x40000000);
         PutU16(f.bytes, EntryPosition(f.bytes, f.makerNoteOffset + 12, 0x0E00) + 2, kLong);
       },
       // The byte count wraps to 0 in 32 bits, so the value measures as
       // nothing and the entry is carried over as it stands.
       ResultCode::kSuccess, ResultCode::kSuccess},
      {"PrintIM data of 3.75 GiB",
       [](ZefFile& f) { SetEntryCount(f.bytes, 8, 50341, 0xF0000000); }, ResultCode::kIfd0,
       ResultCode::kNoLayout},
      // The repairs below carry the claim over as it stands; the finished copy
      // then names bytes it does not hold and fails its check.
      {"private data of 3.75 GiB",
       [](ZefFile& f) { SetEntryCount(f.bytes, 8, 50740, 0xF0000000); }, ResultCode::kUnsoundRepair,
       ResultCode::kUnsoundRepair},
      {"preview of 4 GiB", [](ZefFile& f) { SetEntryValue(f.bytes, 8, 514, 0xFFFFFF00); },
       ResultCode::kThumbnailFailed, ResultCode::kThumbnailFailed},
      // Value end wraps below the table: measured as the table alone.
      {"GPS value of 4 GiB",
       [](ZefFile& f) { SetEntryCount(f.bytes, f.gpsOffset, 2, 0x1FFFFFFF); },
       ResultCode::kUnsoundRepair, ResultCode::kSuccess},
      {"thumbnail area of 3.75 GiB",
       [](ZefFile& f) {
         // Level 2 never reads IFD1 (garbage in its fixture).
         if (f.ifd1Entries != 0) SetEntryValue(f.bytes, f.ifd1Offset, 514, 0xF0000000);
       },
       ResultCode::kUnsoundRepair, ResultCode::kSuccess},
      {"raw image of 4G x 4G pixels",
       [](ZefFile& f) {
         SetEntryValue(f.bytes, f.privateRawIfdOffset, 256, 0xFFFFFFFF);
         SetEntryValue(f.bytes, f.privateRawIfdOffset, 257, 0xFFFFFFFF);
       },
       ResultCode::kSuccess, ResultCode::kSuccess},
      {"Exif directory of 65535 entries",
       [](ZefFile& f) { PutU16(f.bytes, f.exifOffset, 0xFFFF); }, ResultCode::kNoLayout,
       ResultCode::kNoLayout},
  };
  for (const Claim& claim : claims) {
    for (const Ifd1Damage damage : {Ifd1Damage::kNone, Ifd1Damage::kGarbage}) {
      const bool level1 = damage == Ifd1Damage::kNone;
      ZefFile f = BuildZef(SmallRecipe(damage));
      claim.edit(f);
      const std::filesystem::path source = dir / (level1 ? "l1.zef" : "l2.zef");
      const std::filesystem::path output = dir / (level1 ? "l1_recovered.zef" : "l2_recovered.zef");
      WriteFileBytes(source, f.bytes);
      ExpectOutcome((std::string(claim.name) + (level1 ? " (level 1)" : " (level 2)")).c_str(),
                    [&] {
                      return std::int64_t{
                          CodeNumber((level1 ? RebuildLevel1(output, source, nullptr)
                                             : RebuildLevel2(output, source, nullptr))
                                         .code)};
                    },
                    std::int64_t{CodeNumber(level1 ? claim.level1 : claim.level2)});
      EXPECT_EQ(ReadFileBytes(source), f.bytes);
      std::filesystem::remove(output);
    }
  }
}

TEST_F(MemoryBoundsTest, ProbeOfGigabyteClaimsGivesItsVerdict) {
  ZefFile f = BuildZef(SmallRecipe(Ifd1Damage::kNone));
  // IFD0 and IFD1 both claim 65535 entries (786 KB of table) in a small file.
  PutU16(f.bytes, f.ifd1Offset, 0xFFFF);
  const std::filesystem::path ifd1Claim = dir / "ifd1.zef";
  WriteFileBytes(ifd1Claim, f.bytes);
  PutU16(f.bytes, 8, 0xFFFF);
  const std::filesystem::path ifd0Claim = dir / "ifd0.zef";
  WriteFileBytes(ifd0Claim, f.bytes);
  const auto diagnose = [](const std::filesystem::path& path) -> std::int64_t {
    const std::unique_ptr<FileProbe> probe = FileProbe::Open(path).probe;
    return probe ? static_cast<std::int64_t>(probe->Diagnose()) : -1;
  };
  constexpr auto kLevel2 = static_cast<std::int64_t>(ProbeVerdict::Level2);
  ExpectOutcome("IFD1 of 65535 entries", [&] { return diagnose(ifd1Claim); }, kLevel2);
  ExpectOutcome("IFD0 of 65535 entries", [&] { return diagnose(ifd0Claim); }, kLevel2);
}

TEST_F(MemoryBoundsTest, ThumbnailOfGigapixelClaimsIsRefused) {
  std::vector<std::uint8_t> jpeg = EncodeJpeg(64, 48, [](std::uint32_t x, std::uint32_t y) {
    return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0};
  });
  // Baseline SOF0: FF C0, length (2), precision (1), height (2), width (2).
  std::size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpeg.size());
  for (std::size_t i : {sof + 5, sof + 6, sof + 7, sof + 8}) jpeg[i] = 0xFF;  // 65535 x 65535
  ExpectOutcome("preview of 65535 x 65535 pixels",
                [&] {
                  return std::int64_t{MakeThumbnailJpeg(
                      jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), 90).has_value()};
                },
                0);

  ZefFile f = BuildZef(SmallRecipe(Ifd1Damage::kNone));
  SetEntryValue(f.bytes, 8, 514, 0xFFFFFF00);
  WriteFileBytes(dir / "p.zef", f.bytes);
  ExpectOutcome("preview length of 4 GiB",
                [&] {
                  const std::unique_ptr<SourceFile> file = SourceFile::Open(dir / "p.zef");
                  return std::int64_t{file && ReadPreviewJpeg(*file).has_value()};
                },
                0);
}

}  // namespace
}  // namespace mendora
