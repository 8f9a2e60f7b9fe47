// The picture loader without a window: requests are decoded in order on the
// loader's worker (a request marked first goes before those that wait),
// every result comes back with its request only through the post function,
// a file without a picture gives none, and the loader can be stopped and
// destroyed with requests waiting; its worker runs at the lowest priority.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "batch/PictureLoader.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/SoundZef.h"
#include "tests/thumbnail/TestPreviews.h"

namespace mendora {
namespace {

using test::Inbox;
using test::TempDir;

constexpr PictureBox kThumbnailBox{160, 120};

class PictureLoaderTest : public testing::Test {
 protected:
  PictureLoaderTest() {
    test::ZefRecipe recipe;
    recipe.preview = test::DetailedPreview(1280, 960);
    test::WriteFileBytes(dir / "IMG_0001.ZEF", test::BuildSoundZef(recipe).bytes);
    test::WriteText(dir / "notes.txt", "not a picture");
  }

  std::unique_ptr<PictureLoader> PostingLoader() {
    return std::make_unique<PictureLoader>(
        [this](PictureResult result) {
          results.push_back(std::move(result));
          threads.push_back(std::this_thread::get_id());
        },
        [this](std::function<void()> call) { inbox.Post(std::move(call)); });
  }

  PictureRequest Request(std::uint64_t id, const char* name, PictureKind kind) {
    return {id, dir / name, kind, kThumbnailBox};
  }

  TempDir dir;
  Inbox inbox;
  std::vector<PictureResult> results;
  std::vector<std::thread::id> threads;
};

TEST_F(PictureLoaderTest, ResultsComeInOrderThroughThePostWithTheirRequests) {
  auto loader = PostingLoader();
  struct Expected {
    const char* name;
    PictureKind kind;
    bool picture;
    std::uint32_t width, height;
  };
  const std::vector<Expected> table = {
      {"IMG_0001.ZEF", PictureKind::kCopyThumbnail, true, 160, 120},
      {"IMG_0001.ZEF", PictureKind::kSourcePreview, true, 160, 120},
      {"notes.txt", PictureKind::kSourcePreview, false, 0, 0},
      {"missing.ZEF", PictureKind::kCopyThumbnail, false, 0, 0},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    loader->Request(Request(i + 1, table[i].name, table[i].kind));
  }
  ASSERT_TRUE(inbox.RunUntil([&] { return results.size() == table.size(); }));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const PictureResult& r = results[i];
    EXPECT_EQ(r.request.id, i + 1);
    EXPECT_EQ(r.request.path, dir / table[i].name);
    EXPECT_EQ(r.request.kind, table[i].kind);
    ASSERT_EQ(r.picture.has_value(), table[i].picture) << table[i].name;
    if (!r.picture) continue;
    EXPECT_EQ(r.picture->width, table[i].width);
    EXPECT_EQ(r.picture->height, table[i].height);
  }
  for (const std::thread::id thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

// Holds the worker inside the post of its first result until released.
class Gate {
 public:
  void Hold(std::function<void()> call, Inbox& inbox) {
    std::unique_lock lock(mutex_);
    if (!held_) {
      held_ = true;
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    inbox.Post(std::move(call));
  }
  void WaitEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, entered_ = false, released_ = false;
};

// While the worker is busy: a request marked first goes before those that
// wait; the waiting ones can be dropped, and get no result.
TEST_F(PictureLoaderTest, FirstGoesAheadAndWaitingRequestsCanBeDropped) {
  Gate gate;
  PictureLoader loader([this](PictureResult result) { results.push_back(std::move(result)); },
                       [&](std::function<void()> call) { gate.Hold(std::move(call), inbox); });
  loader.Request(Request(1, "IMG_0001.ZEF", PictureKind::kCopyThumbnail));
  gate.WaitEntered();
  loader.Request(Request(2, "IMG_0001.ZEF", PictureKind::kCopyThumbnail));
  loader.Request(Request(3, "IMG_0001.ZEF", PictureKind::kSourcePreview));
  loader.Request(Request(4, "IMG_0001.ZEF", PictureKind::kSourcePreview), true);
  EXPECT_TRUE(loader.Busy());
  gate.Release();
  ASSERT_TRUE(inbox.RunUntil([&] { return results.size() == 4; }));
  std::vector<std::uint64_t> ids;
  for (const PictureResult& r : results) ids.push_back(r.request.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 4, 2, 3}));

  Gate second;
  results.clear();
  auto dropping = std::make_unique<PictureLoader>(
      [this](PictureResult result) { results.push_back(std::move(result)); },
      [&](std::function<void()> call) { second.Hold(std::move(call), inbox); });
  dropping->Request(Request(1, "IMG_0001.ZEF", PictureKind::kCopyThumbnail));
  second.WaitEntered();
  for (std::uint64_t id = 2; id <= 20; ++id) {
    dropping->Request(Request(id, "IMG_0001.ZEF", PictureKind::kSourcePreview));
  }
  EXPECT_EQ(dropping->CancelWaiting(), 19u);
  second.Release();
  ASSERT_TRUE(inbox.RunUntil([&] { return results.size() == 1; }));
  // Once its worker has ended, nothing else was posted.
  dropping.reset();
  EXPECT_EQ(inbox.Waiting(), 0u);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].request.id, 1u);
}

// Destroyed with many requests waiting: it ends at once (the waiting ones
// are dropped, the one in hand abandoned), and what it posted before still
// arrives (the posted calls hold nothing of the loader), in the order
// requested.
TEST_F(PictureLoaderTest, DestroyedWithRequestsWaiting) {
  auto loader = PostingLoader();
  for (std::uint64_t id = 1; id <= 200; ++id) {
    loader->Request(Request(id, "IMG_0001.ZEF", PictureKind::kSourcePreview));
  }
  loader.reset();
  ASSERT_TRUE(inbox.RunUntil([&] { return inbox.Waiting() == 0; }));
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].request.id, i + 1);
    EXPECT_TRUE(results[i].picture);
  }
}

#if defined(__linux__)
// The worker runs in the idle scheduling class, so that a batch beside it
// keeps the processor (and, with it, the disk).
TEST_F(PictureLoaderTest, WorkerRunsAtIdlePriority) {
  std::mutex mutex;
  std::condition_variable done;
  int policy = -1;
  {
    PictureLoader loader(
        [&](PictureResult) {
          std::lock_guard lock(mutex);
          policy = sched_getscheduler(0);
          done.notify_all();
        },
        {});  // no post: the receiver runs on the worker
    loader.Request(Request(1, "notes.txt", PictureKind::kSourcePreview));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::minutes(1), [&] { return policy != -1; }));
  }
  EXPECT_EQ(policy, SCHED_IDLE);
}
#endif

}  // namespace
}  // namespace mendora
