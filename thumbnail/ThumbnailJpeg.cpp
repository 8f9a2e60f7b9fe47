#include "thumbnail/ThumbnailJpeg.h"

#include <cstdlib>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "thumbnail/JpegSession.h"
#include "thumbnail/ThumbnailRaster.h"

namespace mendora {
namespace {

// In Huffman-coded data every 8 x 8 block costs at least one bit (its DC code),
// so complete data of n bytes describes at most 8n blocks, that is 8n decoded
// pixels. A cut or arithmetic-coded preview can claim more than it holds (the
// library fills what is missing), so a floor of 2^20 pixels (3 MiB of RGB,
// e.g. a 1024 x 1024 decode of an 8192 x 8192 preview) is always allowed. A
// header that claims more than both is refused before anything is allocated.
constexpr std::uint64_t kBlocksPerPreviewByte = 8;
constexpr std::uint64_t kMinDecodedPixelLimit = std::uint64_t{1} << 20;

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// False when memory runs out: the decode then ends without a verdict.
[[nodiscard]] bool AllocateImage(DecodedImage& image, std::uint32_t width,
                                 std::uint32_t height) noexcept {
  try {
    image.rgb.resize(static_cast<std::size_t>(width) * height * kRgbBytesPerPixel);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.width = width;
  image.height = height;
  return true;
}

// The library objects live here, outside the frames that call setjmp, so that
// nothing the error path uses is an indeterminate local after the jump.
struct DecodeSession {
  jpeg_decompress_struct cinfo;
  JpegTrap trap;
  JpegProgress progress;
};
static_assert(std::is_trivially_destructible_v<DecodeSession>);

// A destination that collects the JPEG in memory, growing as needed. The
// buffer comes from malloc and is the session's to free on every path; a
// failed allocation is a fatal library error that marks the trap
// outOfMemory.
struct MemoryDestination {
  jpeg_destination_mgr manager;  // first member: libjpeg only sees this part
  JOCTET* data;
  std::size_t capacity;
  std::size_t length;  // set when the library finishes
};
static_assert(std::is_standard_layout_v<MemoryDestination> &&
              offsetof(MemoryDestination, manager) == 0);

// A 160 x 120 thumbnail takes some kilobytes; it rarely needs to grow.
constexpr std::size_t kInitialDestinationSize = 64 * 1024;

MemoryDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<MemoryDestination*>(cinfo->dest);
}

void StartDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = DestinationOf(cinfo);
  if (d.data == nullptr) {
    d.data = static_cast<JOCTET*>(std::malloc(kInitialDestinationSize));
    if (d.data == nullptr) FailJpegAllocation(reinterpret_cast<j_common_ptr>(cinfo));
    d.capacity = kInitialDestinationSize;
  }
  d.manager.next_output_byte = d.data;
  d.manager.free_in_buffer = d.capacity;
}

// Called when the whole buffer is full: doubles it.
boolean GrowDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = DestinationOf(cinfo);
  const std::size_t grown = d.capacity * 2;
  auto* data = static_cast<JOCTET*>(std::realloc(d.data, grown));
  if (data == nullptr) FailJpegAllocation(reinterpret_cast<j_common_ptr>(cinfo));
  d.data = data;
  d.manager.next_output_byte = data + d.capacity;
  d.manager.free_in_buffer = grown - d.capacity;
  d.capacity = grown;
  return TRUE;
}

void FinishDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = DestinationOf(cinfo);
  d.length = d.capacity - d.manager.free_in_buffer;
}

struct EncodeSession {
  jpeg_compress_struct cinfo;
  JpegTrap trap;
  MemoryDestination destination;
  JSAMPROW rows[kThumbnailHeight];
};
static_assert(std::is_trivially_destructible_v<EncodeSession>);

struct FreeDeleter {
  void operator()(JOCTET* p) const noexcept { std::free(p); }
};

void SetDecodeParameters(jpeg_decompress_struct& cinfo) {
  cinfo.scale_num = kJpegDecodeScaleNum;
  cinfo.scale_denom = kJpegDecodeScaleDenom;
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.do_block_smoothing = FALSE;
  cinfo.quantize_colors = FALSE;
  cinfo.dither_mode = JDITHER_NONE;
  cinfo.two_pass_quantize = FALSE;
}

// Ends a decode that is refused without a library error: any warning kept
// so far is not why.
[[nodiscard]] bool RefuseDecode(DecodeSession& s) {
  jpeg_destroy_decompress(&s.cinfo);
  s.trap.message[0] = '\0';
  return false;
}

// Decodes `preview` at 1/8 scale into `image`. Only trivially destructible
// locals live in this frame: a fatal library error jumps back to the setjmp
// below. `image` belongs to the caller, which releases it on every path.
[[nodiscard]] bool DecodeScaled(DecodeSession& s, const std::uint8_t* preview,
                                std::uint32_t previewLength, DecodedImage& image) {
  s.cinfo.err = InstallJpegTrap(s.trap);
  if (setjmp(s.trap.jump) != 0) {
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  PrepareJpegDecode(s.cinfo, s.progress);
  jpeg_mem_src(&s.cinfo, preview, previewLength);
  (void)jpeg_read_header(&s.cinfo, TRUE);
  SetDecodeParameters(s.cinfo);
  jpeg_calc_output_dimensions(&s.cinfo);
  const JDIMENSION width = s.cinfo.output_width;
  const JDIMENSION height = s.cinfo.output_height;
  if (static_cast<std::uint64_t>(width) * height > DecodedPixelLimit(previewLength) ||
      s.cinfo.output_components != static_cast<int>(kRgbBytesPerPixel)) {
    return RefuseDecode(s);
  }
  (void)jpeg_start_decompress(&s.cinfo);
  if (!AllocateImage(image, width, height)) {
    // No verdict on the picture: the caller raises std::bad_alloc.
    (void)RefuseDecode(s);
    s.trap.outOfMemory = true;
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * kRgbBytesPerPixel;
  while (s.cinfo.output_scanline < height) {
    // The row the library decodes next is the one at output_scanline.
    JSAMPROW row = image.rgb.data() + stride * s.cinfo.output_scanline;
    // A memory source never suspends; 0 rows would mean a broken decoder.
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return RefuseDecode(s);
  }
  (void)jpeg_finish_decompress(&s.cinfo);
  jpeg_destroy_decompress(&s.cinfo);
  return true;
}

// Encodes the 160 x 120 `raster` as a baseline JPEG of `quality` into
// `s.destination`: SOI, quantisation tables, frame, Huffman tables, one scan,
// EOI; no JFIF or Adobe segment. Same setjmp discipline as DecodeScaled; the
// caller frees the destination's buffer whatever the outcome.
[[nodiscard]] bool EncodeRaster(EncodeSession& s, const std::uint8_t* raster, int quality) {
  s.cinfo.err = InstallJpegTrap(s.trap);
  if (setjmp(s.trap.jump) != 0) {
    jpeg_destroy_compress(&s.cinfo);
    return false;
  }
  jpeg_create_compress(&s.cinfo);
  PrepareJpegAllocations(reinterpret_cast<j_common_ptr>(&s.cinfo));
  s.destination.manager.init_destination = StartDestination;
  s.destination.manager.empty_output_buffer = GrowDestination;
  s.destination.manager.term_destination = FinishDestination;
  s.cinfo.dest = &s.destination.manager;
  s.cinfo.image_width = kThumbnailWidth;
  s.cinfo.image_height = kThumbnailHeight;
  s.cinfo.input_components = static_cast<int>(kRgbBytesPerPixel);
  s.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  s.cinfo.write_JFIF_header = FALSE;
  s.cinfo.write_Adobe_marker = FALSE;
  jpeg_start_compress(&s.cinfo, TRUE);
  for (int r = 0; r < kThumbnailHeight; ++r) {
    // The library takes rows as writable pointers but only reads them.
    s.rows[r] = const_cast<std::uint8_t*>(raster) + static_cast<std::size_t>(r) * kThumbnailRowBytes;
  }
  if (jpeg_write_scanlines(&s.cinfo, s.rows, kThumbnailHeight) != kThumbnailHeight) {
    jpeg_destroy_compress(&s.cinfo);
    return false;
  }
  jpeg_finish_compress(&s.cinfo);
  jpeg_destroy_compress(&s.cinfo);
  return true;
}

}  // namespace

std::uint64_t DecodedPixelLimit(std::uint32_t previewLength) noexcept {
  return std::max(kMinDecodedPixelLimit, kBlocksPerPreviewByte * previewLength);
}

std::optional<std::vector<std::uint8_t>> MakeThumbnailRaster(const std::uint8_t* preview,
                                                             std::uint32_t previewLength,
                                                             std::string* libraryMessage) {
  if (libraryMessage != nullptr) libraryMessage->clear();
  if (preview == nullptr || previewLength == 0) return std::nullopt;
  DecodedImage image;
  DecodeSession decode{};
  if (!DecodeScaled(decode, preview, previewLength, image)) {
    if (decode.trap.outOfMemory) throw std::bad_alloc();
    if (libraryMessage != nullptr) libraryMessage->assign(decode.trap.message);
    return std::nullopt;
  }
  return FitIntoThumbnail(image.width, image.height, image.rgb.data());
}

std::optional<std::vector<std::uint8_t>> EncodeThumbnail(const std::vector<std::uint8_t>& raster,
                                                         int quality) {
  if (raster.size() != kThumbnailRasterBytes) return std::nullopt;
  EncodeSession encode{};
  const bool encoded = EncodeRaster(encode, raster.data(), quality);
  const std::unique_ptr<JOCTET, FreeDeleter> owned(encode.destination.data);
  if (!encoded) {
    if (encode.trap.outOfMemory) throw std::bad_alloc();
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(owned.get(), owned.get() + encode.destination.length);
}

std::optional<std::vector<std::uint8_t>> MakeThumbnailJpeg(const std::uint8_t* preview,
                                                           std::uint32_t previewLength,
                                                           int quality) {
  const auto raster = MakeThumbnailRaster(preview, previewLength);
  if (!raster) return std::nullopt;
  return EncodeThumbnail(*raster, quality);
}

}  // namespace mendora
