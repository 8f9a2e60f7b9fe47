#pragma once
// Inside thumbnail/ only: the libjpeg set-up that the thumbnail's decode and
// encode (ThumbnailJpeg.cpp) and the check of a JPEG (JpegCheck.cpp) share:
// the error trap that turns the library's fatal errors into a jump back to
// the caller, and the bounds every decode runs under (memory, scans) with
// the marker handlers for the segments that are skipped.

// clang-format off
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <atomic>
#include <type_traits>

#include "thumbnail/JpegAllocationFault.h"

namespace mendora {

// A picture is decoded at 1/8 of its size inside the library's inverse DCT:
// every 8 x 8 block becomes one pixel.
inline constexpr unsigned int kJpegDecodeScaleNum = 1;
inline constexpr unsigned int kJpegDecodeScaleDenom = 8;

// Bound on the library's own whole-image buffers (a progressive picture keeps
// all its DCT coefficients: 128 bytes a block). 256 MiB holds those of a
// progressive preview of about 100 megapixels; beyond it the library fails
// with an error instead of allocating more.
inline constexpr long kJpegMemoryLimit = 256L * 1024 * 1024;

// Bound on the scans of a picture. Every scan of a progressive (or
// multi-scan sequential) picture makes the library walk all blocks of its
// components once, even a scan that carries no coded data at all, so a few
// bytes per scan can buy a full pass over a large picture each. Real
// progressive previews use about 10 scans (libjpeg's own script: 10 for
// colour, 6 for greyscale); 100 leaves ample room and caps the work at 100
// passes.
inline constexpr int kJpegMaxScans = 100;

// libjpeg reports fatal errors through error_exit, which must not return: the
// trap passes the message on to output_message and jumps back to the frame
// that set `jump`. Every message of the library (fatal errors, and the
// warnings about damaged data such as "Premature end of JPEG file") comes to
// the trap instead of standard error: the first one is kept in `message`,
// as the library words it, for the caller to give as the reason a picture did
// not decode; the others go nowhere.
//
// A fatal error that says the system had no memory to give (malloc failed
// inside the library's memory manager, or in our own destination) sets
// `outOfMemory`: that says nothing about the picture, and the caller raises
// std::bad_alloc for it instead of a verdict. The library's refusals of a
// size it will not allocate (kJpegMemoryLimit, a request past its largest
// chunk) are the picture's, like any other error.
struct JpegTrap {
  jpeg_error_mgr manager;  // first member: libjpeg only sees this part
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];  // NUL-terminated; empty while there is none
  bool outOfMemory;
};
static_assert(std::is_standard_layout_v<JpegTrap> && offsetof(JpegTrap, manager) == 0);

// The standard error manager in `trap`, with error_exit jumping to the trap
// and every message kept or dropped as said above (no message yet): the
// manager to set as the library object's `err` before it is created.
[[nodiscard]] jpeg_error_mgr* InstallJpegTrap(JpegTrap& trap);

// Forgets the messages of an earlier picture, for a trap whose library
// object decodes another one.
void ClearJpegMessages(JpegTrap& trap) noexcept;

// Ends the library call in hand with a fatal error that marks the trap
// outOfMemory: for our own allocations made on the library's behalf (a
// destination's buffer). Does not return.
[[noreturn]] void FailJpegAllocation(j_common_ptr cinfo);

// For a library object about to decode or encode: lets a fault set for tests
// (thumbnail/JpegAllocationFault.h) reach its allocations. Once is enough;
// again does nothing. While no fault is set it leaves the object as it is.
void PrepareJpegAllocations(j_common_ptr cinfo);

// The progress monitor of a decode: it enforces kJpegMaxScans, and ends the
// decode with a fatal error as soon as `abandon` (when not null) turns true,
// which another thread may do at any time (a front end that no longer wants
// the picture). The library calls it for every row of blocks it reads and
// every row it puts out.
struct JpegProgress {
  jpeg_progress_mgr manager;  // first member: libjpeg only sees this part
  const std::atomic<bool>* abandon;
};
static_assert(std::is_standard_layout_v<JpegProgress> && offsetof(JpegProgress, manager) == 0);

// The bounds and handlers of a decode, for a decompressor just created (its
// `err` a trap's manager): the memory limit, the scan bound and the request
// to abandon through `progress` (which must live as long as the
// decompressor), and COM and APP12 segments skipped unread;
// PrepareJpegAllocations too.
void PrepareJpegDecode(jpeg_decompress_struct& cinfo, JpegProgress& progress);

}  // namespace mendora
