#include "thumbnail/JpegCheck.h"

#include <atomic>
#include <limits>
#include <new>
#include <type_traits>

#include "thumbnail/JpegSession.h"
#include "thumbnail/ThumbnailJpeg.h"

namespace mendora {
namespace {

// Everything the error path touches lives here, outside the frame that calls
// setjmp; only trivially destructible objects are in that frame.
struct CheckSession {
  jpeg_decompress_struct cinfo;
  JpegTrap trap;
  JpegProgress progress;
  JSAMPROW row;
};
static_assert(std::is_trivially_destructible_v<CheckSession>);

// A required picture size; 0 x 0 takes any.
struct ExpectedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One output row: 1/8 of JPEG's largest width (65,535), one byte a pixel.
constexpr std::size_t kRowBufferSize = 65535 / kJpegDecodeScaleDenom + 1;

// A decompressor made on first use and kept between checks: for the small
// thumbnails and previews of a card, making and destroying one costs as much
// as the decode itself. A decode that ends normally (or is refused before it
// starts) leaves it ready for the next picture; after a fatal error it is
// destroyed and made afresh on the next use.
class Checker {
 public:
  // Throws std::bad_alloc when the library found no memory: no verdict.
  [[nodiscard]] bool Decode(const std::uint8_t* jpeg, unsigned long length, ExpectedSize expected) {
    if (DecodeIn(s_, created_, rowBuffer_, jpeg, length, expected)) return true;
    if (s_.trap.outOfMemory) throw std::bad_alloc();
    return false;
  }

  // Destroys the decompressor, if one was made.
  void Release() noexcept {
    if (created_) jpeg_destroy_decompress(&s_.cinfo);
    created_ = false;
  }

 private:
  [[nodiscard]] static bool DecodeIn(CheckSession& s, bool& created, JSAMPLE* rowBuffer,
                                     const std::uint8_t* jpeg, unsigned long length,
                                     ExpectedSize expected) {
    if (setjmp(s.trap.jump) != 0) {
      // The library is left mid-call: nothing of it is reused.
      jpeg_destroy_decompress(&s.cinfo);
      created = false;
      return false;
    }
    if (!created) {
      s.cinfo.err = InstallJpegTrap(s.trap);
      created = true;  // from here on the error path destroys it
      jpeg_create_decompress(&s.cinfo);
      PrepareJpegDecode(s.cinfo, s.progress);
    }
    ClearJpegMessages(s.trap);
    // A kept decompressor may be older than a fault a test has set since.
    PrepareJpegAllocations(reinterpret_cast<j_common_ptr>(&s.cinfo));
    jpeg_mem_src(&s.cinfo, jpeg, length);
    (void)jpeg_read_header(&s.cinfo, TRUE);
    if (expected.width != 0 &&
        (s.cinfo.image_width != expected.width || s.cinfo.image_height != expected.height)) {
      jpeg_abort_decompress(&s.cinfo);
      return false;
    }
    s.cinfo.scale_num = kJpegDecodeScaleNum;
    s.cinfo.scale_denom = kJpegDecodeScaleDenom;
    // Every component's coded data is still read and entropy-decoded; only
    // the colour work that tells nothing about damage is left out.
    s.cinfo.out_color_space = JCS_GRAYSCALE;
    s.cinfo.dct_method = JDCT_ISLOW;
    s.cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&s.cinfo);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(s.cinfo.output_width) * s.cinfo.output_height;
    const std::size_t stride = static_cast<std::size_t>(s.cinfo.output_width) *
                               static_cast<std::size_t>(s.cinfo.output_components);
    if (pixels > DecodedPixelLimit(static_cast<std::uint32_t>(length)) || stride > kRowBufferSize) {
      jpeg_abort_decompress(&s.cinfo);
      return false;
    }
    (void)jpeg_start_decompress(&s.cinfo);
    s.row = rowBuffer;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
      if (jpeg_read_scanlines(&s.cinfo, &s.row, 1) != 1) {
        jpeg_abort_decompress(&s.cinfo);
        return false;
      }
    }
    (void)jpeg_finish_decompress(&s.cinfo);
    return s.trap.manager.num_warnings == 0;
  }

  CheckSession s_{};
  bool created_ = false;
  JSAMPLE rowBuffer_[kRowBufferSize]{};
};

// The kept decompressors, in a few slots of static storage that any thread
// may take, rather than one per thread: a thread_local with a destructor has
// the C library register that destructor on the thread's first use, and
// glibc ends the program when it finds no memory for it. A check takes the
// first free slot (a batch and its workers: at most 8 at once); when every
// slot is taken it makes a decompressor of its own for its one picture.
constexpr std::size_t kKeptCheckers = 8;
struct KeptChecker {
  std::atomic<bool> taken{false};
  Checker checker;
};
KeptChecker keptCheckers[kKeptCheckers];
static_assert(std::is_trivially_destructible_v<KeptChecker>,
              "the slots are never destroyed: they keep their decompressors to the end");

[[nodiscard]] bool DecodeChecked(const std::uint8_t* jpeg, std::size_t length,
                                 ExpectedSize expected) {
  if (jpeg == nullptr || length == 0 || length > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const auto size = static_cast<unsigned long>(length);
  for (KeptChecker& slot : keptCheckers) {
    if (slot.taken.exchange(true, std::memory_order_acquire)) continue;
    struct GiveBack {
      std::atomic<bool>& taken;
      ~GiveBack() { taken.store(false, std::memory_order_release); }
    } giveBack{slot.taken};
    return slot.checker.Decode(jpeg, size, expected);
  }
  Checker own;
  struct Destroy {
    Checker& checker;
    ~Destroy() { checker.Release(); }
  } destroy{own};
  return own.Decode(jpeg, size, expected);
}

}  // namespace

bool JpegDecodes(const std::uint8_t* jpeg, std::size_t length) {
  return DecodeChecked(jpeg, length, {});
}

bool JpegDecodesTo(const std::uint8_t* jpeg, std::size_t length, std::uint32_t width,
                   std::uint32_t height) {
  if (width == 0 || height == 0) return false;
  return DecodeChecked(jpeg, length, {width, height});
}

}  // namespace mendora
