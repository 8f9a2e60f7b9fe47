/*
 * Moves the calling thread, its I/O included, to background priority; repeating it returns false.
 */
#include "io/ThreadPriority.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {

bool LowerThreadPriority() noexcept {
  return ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN) != 0;
}

}  // namespace mendora
