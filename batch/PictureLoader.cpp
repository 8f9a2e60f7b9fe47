/*
 * Chooses which picture a result row gets and loads pictures one at a time on a worker thread.
 * Requests wait in a queue guarded by the mutex; the worker takes the front one, decodes it with
 * the lock released and passes the result to the receiver, through the post function if there is
 * one.
 */
#include "batch/PictureLoader.h"

#include <exception>
#include <memory>
#include <utility>

#include "io/ThreadPriority.h"

namespace mendora {

std::optional<RowPicture> PictureFor(const ResultRow& row) {
  if (row.note) return std::nullopt;
  if (!row.output.empty()) return RowPicture{row.output, PictureKind::kCopyThumbnail};
  if (!IsProblem(row.kind) || row.outcome == FileOutcome::kMissing) return std::nullopt;
  return RowPicture{row.path, PictureKind::kSourcePreview};
}

// The thread starts within the initializer list, so the members Work uses have to be declared
// before worker_.
PictureLoader::PictureLoader(Receiver receiver, PostFunction post)
    : receiver_(std::move(receiver)), post_(std::move(post)), worker_([this] { Work(); }) {}

PictureLoader::~PictureLoader() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    waiting_.clear();
  }
  abandon_ = true;
  wake_.notify_all();
  worker_.join();
}

void PictureLoader::Request(PictureRequest request, bool first) {
  {
    std::lock_guard lock(mutex_);
    if (first) {
      waiting_.push_front(std::move(request));
    } else {
      waiting_.push_back(std::move(request));
    }
  }
  wake_.notify_all();
}

std::size_t PictureLoader::CancelWaiting() {
  std::lock_guard lock(mutex_);
  const std::size_t dropped = waiting_.size();
  waiting_.clear();
  return dropped;
}

bool PictureLoader::Busy() const {
  std::lock_guard lock(mutex_);
  return decoding_ || !waiting_.empty();
}

void PictureLoader::Work() {
  (void)LowerThreadPriority();
  for (;;) {
    PictureRequest request;
    {
      std::unique_lock lock(mutex_);
      // Cleared only after the previous result was dealt with, and set again under the lock that
      // takes a request, so Busy does not report idle in between.
      decoding_ = false;
      wake_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      if (closing_) return;
      request = std::move(waiting_.front());
      waiting_.pop_front();
      decoding_ = true;
    }
    // A lack of memory or of file handles is no picture, now; nothing may
    // escape a thread's function.
    std::optional<Picture> picture;
    try {
      picture = LoadPicture(request.path, request.kind, request.box, &abandon_);
    } catch (const std::exception&) {
      picture.reset();
    }
    if (abandon_) return;
    try {
      auto result = std::make_shared<PictureResult>(
          PictureResult{std::move(request), std::move(picture)});
      // The call holds its own copy of the receiver and shares the result, so it does not need the
      // loader when it runs later. It moves the result out, so it may run only once.
      std::function<void()> call = [receiver = receiver_, result] { receiver(std::move(*result)); };
      if (post_) {
        post_(std::move(call));
      } else {
        call();
      }
    } catch (const std::exception&) {
      // No memory to hand the result on: the front end goes without it.
    }
  }
}

}  // namespace mendora
