#pragma once
// How the core's workers (BatchQueue.h, PictureLoader.h) reach a front end's
// thread.

#include <functional>

namespace mendora {

// Runs `call` on the front end's thread, later; called on a worker thread.
// It must not run a call once its receiver is gone (a window posts to
// itself, and Qt drops what is posted to a destroyed object). Empty: every
// call is made at once, on the worker thread.
using PostFunction = std::function<void(std::function<void()> call)>;

}  // namespace mendora
