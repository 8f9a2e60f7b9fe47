// Runs in a test program of its own: it replaces the global operator new so
// that a chosen allocation fails, which affects every test linked with it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include "tests/support/TiffBuilder.h"
#include "thumbnail/TemporaryFile.h"

namespace {

// Allocations still allowed before one fails; negative: none fails.
long allocationsBeforeFailure = -1;
bool failureInjected = false;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    failureInjected = true;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace mendora {
namespace {

std::ptrdiff_t OpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

TEST(TemporaryFileAllocationTest, FailedAllocationLeavesNeitherFileNorDescriptor) {
  test::TempDir dir;
  const auto path = dir / "x.zef.$$$";
  const std::ptrdiff_t descriptors = OpenDescriptors();
  // Fails the first allocation made by Create, then the second, and so on,
  // until Create gets through without reaching the failing one.
  long failing = 0;
  for (;; ++failing) {
    SCOPED_TRACE(failing);
    std::unique_ptr<TemporaryFile> temporary;
    bool threw = false;
    failureInjected = false;
    allocationsBeforeFailure = failing;
    try {
      temporary = TemporaryFile::Create(path);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    allocationsBeforeFailure = -1;
    ASSERT_EQ(threw, failureInjected);
    if (!threw) {
      // The name is free again after every failure, so this one succeeds.
      ASSERT_NE(temporary, nullptr);
      EXPECT_TRUE(std::filesystem::is_regular_file(path));
      temporary.reset();
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(OpenDescriptors(), descriptors);
      break;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
  // The owner and its copy of the path are both allocated.
  EXPECT_GE(failing, 2);
}

}  // namespace
}  // namespace mendora
