#pragma once
// Pictures for a front end with a thread of its own (a window): requests (a
// file, which picture of it, the largest size wanted) wait in order and are
// decoded one at a time on the loader's worker thread (thumbnail/Picture.h),
// which runs at the lowest priority the system gives (io/ThreadPriority.h)
// so that a batch running beside it keeps the processor and the disk. Each
// result, a picture or none, is handed to a function the front end supplies
// through its post function, on the front end's thread. None says nothing of
// the file: no picture in it, one that does not decode, a file that cannot
// be opened, or no memory for it just now. Like BatchQueue, the loader owns
// its thread; the front end keeps none.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "batch/PostFunction.h"
#include "batch/ResultBook.h"
#include "thumbnail/Picture.h"

namespace mendora {

// The picture a window shows for a row of its results: the thumbnail of the
// copy a repair wrote (or found standing), else for a file that needs a
// repair or failed the preview of the file itself; none for the rest (sound
// and skipped files, folder notes, a path that is not there).
struct RowPicture {
  std::filesystem::path path;
  PictureKind kind = PictureKind::kCopyThumbnail;
};
[[nodiscard]] std::optional<RowPicture> PictureFor(const ResultRow& row);

struct PictureRequest {
  std::uint64_t id = 0;  // the front end's own, handed back with the result
  std::filesystem::path path;
  PictureKind kind = PictureKind::kCopyThumbnail;
  PictureBox box;
};

struct PictureResult {
  PictureRequest request;
  std::optional<Picture> picture;  // none: nothing to show
};

class PictureLoader {
 public:
  // Receives each result on the front end's thread.
  using Receiver = std::function<void(PictureResult result)>;

  // Starts the worker thread, which waits for the first request. Results go
  // to `receiver` through `post`; each posted call holds its own copy of
  // `receiver` and nothing of the loader, so a call that arrives after the
  // loader has gone is safe as far as the receiver is.
  PictureLoader(Receiver receiver, PostFunction post);
  // Drops the waiting requests (they get no result), abandons the decode in
  // hand and waits for the worker.
  ~PictureLoader();
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;

  // Puts a request at the end of the queue, or (`first`) before every
  // waiting one: a picture the user is looking at now. Any thread.
  void Request(PictureRequest request, bool first = false);

  // Drops the requests that wait (they get no result); returns how many.
  std::size_t CancelWaiting();

  // A request waits or is being decoded (its result may still be on its way
  // to the front end when this turns false).
  [[nodiscard]] bool Busy() const;

 private:
  void Work();

  const Receiver receiver_;
  const PostFunction post_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PictureRequest> waiting_;
  bool decoding_ = false;
  bool closing_ = false;
  std::atomic<bool> abandon_{false};  // the decode in hand is no longer wanted
  std::thread worker_;                // last: started once the rest is ready
};

}  // namespace mendora
