#include "thumbnail/JpegSession.h"

#include <atomic>
#include <cstdlib>

// After jpeglib.h (through JpegSession.h): the error codes need its types.
#include <jerror.h>

namespace mendora {
namespace {

// The cases of JERR_OUT_OF_MEMORY in which malloc itself failed: the memory
// manager could not be made (0, also what FailJpegAllocation raises), a pool
// of small objects (2) or a large object (4) could not be had. The library's
// other cases refuse a request by its size.
constexpr int kManagerNotMade = 0;
constexpr int kSmallPoolFailed = 2;
constexpr int kLargeObjectFailed = 4;

[[nodiscard]] bool SystemHadNoMemory(const jpeg_error_mgr& err) noexcept {
  if (err.msg_code != JERR_OUT_OF_MEMORY) return false;
  const int which = err.msg_parm.i[0];
  return which == kManagerNotMade || which == kSmallPoolFailed || which == kLargeObjectFailed;
}

// APP12 segments of camera previews are skipped like comments.
constexpr int kApp12Marker = JPEG_APP0 + 12;

// Our own error, reported through the library's error manager so that it
// takes the same fatal path as the library's errors. Codes of the add-on
// table must lie above the library's; 1000 is well clear of them.
constexpr int kTooManyScansCode = 1000;
constexpr int kAbandonedCode = 1001;
const char* const kAddonMessages[] = {"Preview has more than %d scans", "Decode abandoned",
                                      nullptr};

[[noreturn]] void JumpToTrap(j_common_ptr cinfo) {
  JpegTrap& trap = *reinterpret_cast<JpegTrap*>(cinfo->err);
  if (SystemHadNoMemory(trap.manager)) trap.outOfMemory = true;
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(trap.jump, 1);
}

// The library's output_message: keeps the first message in the trap and
// writes nothing anywhere.
void KeepFirstMessage(j_common_ptr cinfo) {
  JpegTrap& trap = *reinterpret_cast<JpegTrap*>(cinfo->err);
  if (trap.message[0] == '\0') (*cinfo->err->format_message)(cinfo, trap.message);
}

// The library's emit_message: warnings (level -1) are counted, and passed on
// to output_message; trace messages (levels 0 and up) are dropped, so that
// only a warning or the fatal error becomes the kept message.
void CountWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  (*cinfo->err->output_message)(cinfo);
  ++cinfo->err->num_warnings;
}

// Called by the library before each piece of input it absorbs (a row of
// blocks) and before each output row. Once a further scan starts beyond the
// bound, or the decode is abandoned, the decode stops with a fatal error,
// which jumps to the trap.
void StopRunawayScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto* progress = reinterpret_cast<const JpegProgress*>(cinfo->progress);
  if (progress->abandon != nullptr && progress->abandon->load(std::memory_order_relaxed)) {
    cinfo->err->msg_code = kAbandonedCode;
    (*cinfo->err->error_exit)(cinfo);
  }
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kJpegMaxScans) {
    cinfo->err->msg_code = kTooManyScansCode;
    cinfo->err->msg_parm.i[0] = kJpegMaxScans;
    (*cinfo->err->error_exit)(cinfo);
  }
}

// Marker handler for COM and APP12: reads nothing. The library then scans
// forward to the next marker and passes the segment over as extraneous data,
// whatever its length field says.
boolean IgnoreMarker(j_decompress_ptr) { return TRUE; }

std::atomic<JpegAllocationFault> allocationFault{nullptr};

// The memory manager's own methods, the same for every library object,
// taken from the first object whose allocations a fault reaches.
struct Allocators {
  decltype(jpeg_memory_mgr::alloc_small) small;
  decltype(jpeg_memory_mgr::alloc_large) large;
  decltype(jpeg_memory_mgr::alloc_sarray) sarray;
  decltype(jpeg_memory_mgr::alloc_barray) barray;
  decltype(jpeg_memory_mgr::realize_virt_arrays) realize;
};

const Allocators& LibraryAllocators(const jpeg_memory_mgr* first) {
  static const Allocators allocators{first->alloc_small, first->alloc_large, first->alloc_sarray,
                                     first->alloc_barray, first->realize_virt_arrays};
  return allocators;
}

// Fails the allocation in hand as malloc's failure `which` would, when the
// fault says so.
void MaybeFail(j_common_ptr cinfo, int which) {
  const JpegAllocationFault fault = allocationFault.load(std::memory_order_relaxed);
  if (fault != nullptr && fault()) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, which);
}

void* FaultySmall(j_common_ptr cinfo, int pool, std::size_t size) {
  MaybeFail(cinfo, kSmallPoolFailed);
  return LibraryAllocators(nullptr).small(cinfo, pool, size);
}

void* FaultyLarge(j_common_ptr cinfo, int pool, std::size_t size) {
  MaybeFail(cinfo, kLargeObjectFailed);
  return LibraryAllocators(nullptr).large(cinfo, pool, size);
}

JSAMPARRAY FaultySarray(j_common_ptr cinfo, int pool, JDIMENSION samples, JDIMENSION rows) {
  MaybeFail(cinfo, kLargeObjectFailed);
  return LibraryAllocators(nullptr).sarray(cinfo, pool, samples, rows);
}

JBLOCKARRAY FaultyBarray(j_common_ptr cinfo, int pool, JDIMENSION blocks, JDIMENSION rows) {
  MaybeFail(cinfo, kLargeObjectFailed);
  return LibraryAllocators(nullptr).barray(cinfo, pool, blocks, rows);
}

void FaultyRealize(j_common_ptr cinfo) {
  MaybeFail(cinfo, kLargeObjectFailed);
  LibraryAllocators(nullptr).realize(cinfo);
}

}  // namespace

void FailJpegAllocation(j_common_ptr cinfo) {
  ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, kManagerNotMade);
  // error_exit never returns; this only tells the compiler so.
  std::abort();
}

void SetJpegAllocationFault(JpegAllocationFault fault) noexcept {
  allocationFault.store(fault, std::memory_order_relaxed);
}

void PrepareJpegAllocations(j_common_ptr cinfo) {
  if (allocationFault.load(std::memory_order_relaxed) == nullptr) return;
  jpeg_memory_mgr& mem = *cinfo->mem;
  if (mem.alloc_small == FaultySmall) return;  // reached already
  (void)LibraryAllocators(&mem);
  mem.alloc_small = FaultySmall;
  mem.alloc_large = FaultyLarge;
  mem.alloc_sarray = FaultySarray;
  mem.alloc_barray = FaultyBarray;
  mem.realize_virt_arrays = FaultyRealize;
}

jpeg_error_mgr* InstallJpegTrap(JpegTrap& trap) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = JumpToTrap;
  manager->emit_message = CountWarning;
  manager->output_message = KeepFirstMessage;
  trap.message[0] = '\0';
  trap.outOfMemory = false;
  manager->addon_message_table = kAddonMessages;
  manager->first_addon_message = kTooManyScansCode;
  manager->last_addon_message = kAbandonedCode;
  return manager;
}

void ClearJpegMessages(JpegTrap& trap) noexcept {
  trap.manager.num_warnings = 0;
  trap.message[0] = '\0';
  trap.outOfMemory = false;
}

void PrepareJpegDecode(jpeg_decompress_struct& cinfo, JpegProgress& progress) {
  PrepareJpegAllocations(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  progress.manager.progress_monitor = StopRunawayScans;
  cinfo.progress = &progress.manager;
  jpeg_set_marker_processor(&cinfo, JPEG_COM, IgnoreMarker);
  jpeg_set_marker_processor(&cinfo, kApp12Marker, IgnoreMarker);
}

}  // namespace mendora
