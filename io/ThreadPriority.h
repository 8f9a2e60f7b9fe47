#pragma once
// Work that may wait for everything else: a thread that only does what a
// window would like to show (pictures) and must never slow a batch.

namespace mendora {

// Lowers the calling thread's priority as far as the system allows a user
// to, for the processor and, where the system ties them to it, for reads
// from disk too: on Linux the thread joins the idle scheduling class
// (SCHED_IDLE, which the kernel also takes as the idle class of disk
// access); on Windows it enters the background mode of processing
// (THREAD_MODE_BACKGROUND_BEGIN: processor, disk and memory). False when the
// system refused; the thread then runs as before.
bool LowerThreadPriority() noexcept;

}  // namespace mendora
