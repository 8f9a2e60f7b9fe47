/*
 * Turns a JPEG embedded in a file into RGB pixels that fit a box. LoadPicture picks one of two
 * readers by kind and hands the bytes to DecodePicture, which runs libjpeg through DecodeAtScale,
 * widens grey samples to RGB and averages what is still too large. FitInto is used twice: on the
 * full size to choose the library's scale, then on the decoded size to settle the result. A
 * PictureSession carries the library's state and the trap's verdict between the two decode
 * functions, so that a lack of memory becomes std::bad_alloc while other failures give none.
 */
#include "thumbnail/Picture.h"

#include <algorithm>
#include <array>
#include <new>
#include <type_traits>

#include "io/LittleEndian.h"
#include "io/SourceFile.h"
#include "thumbnail/JpegSession.h"
#include "thumbnail/Thumbnail.h"
#include "thumbnail/ThumbnailJpeg.h"
#include "tiff/IfdBlock.h"
#include "tiff/Tags.h"

namespace mendora {
namespace {

// The library objects, outside the frame that calls setjmp (see
// ThumbnailJpeg.cpp).
struct PictureSession {
  jpeg_decompress_struct cinfo;
  JpegTrap trap;
  JpegProgress progress;
};
// Nothing here releases the library's memory by itself: every way out of DecodeAtScale has to call
// jpeg_destroy_decompress.
static_assert(std::is_trivially_destructible_v<PictureSession>);

// The decoded rows before they are shrunk: 1 (grey) or 3 bytes a pixel.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  std::vector<std::uint8_t> samples;
};

// The scales of the 6b interface, from the smallest picture to the largest.
constexpr std::array<unsigned int, 4> kScaleDenominators = {8, 4, 2, 1};

// Rounds up, as the library does for its output size: 161 at 1/8 gives (161 + 7) / 8 = 21. The sum
// is taken in 64 bits so that a size near the 32-bit limit cannot wrap.
[[nodiscard]] std::uint32_t Scaled(std::uint32_t size, unsigned int denominator) noexcept {
  return static_cast<std::uint32_t>((std::uint64_t{size} + denominator - 1) / denominator);
}

// Ends a decode that gives no picture without a library error.
[[nodiscard]] bool Refuse(PictureSession& s) {
  jpeg_destroy_decompress(&s.cinfo);
  return false;
}

// Decodes `jpeg` at the smallest scale that is still at least `target`.
// Only trivially destructible locals live in this frame; `out` is the
// caller's. False with the trap marked outOfMemory when memory ran out.
[[nodiscard]] bool DecodeAtScale(PictureSession& s, const std::uint8_t* jpeg, unsigned long length,
                                 PictureBox box, Decoded& out) {
  // The trap and its jump target must stand before jpeg_create_decompress, which can itself fail
  // through error_exit.
  s.cinfo.err = InstallJpegTrap(s.trap);
  if (setjmp(s.trap.jump) != 0) {
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  PrepareJpegDecode(s.cinfo, s.progress);
  jpeg_mem_src(&s.cinfo, jpeg, length);
  (void)jpeg_read_header(&s.cinfo, TRUE);
  const std::uint32_t width = s.cinfo.image_width;
  const std::uint32_t height = s.cinfo.image_height;
  const PictureBox target = FitInto(width, height, box);
  unsigned int denominator = 1;
  // The first scale that covers the target wins, so the library does as much of the shrinking as
  // it can. 1600 x 1200 into 160 x 120 stops at 1/8 (200 x 150); into 640 x 480 it needs 1/2 (800
  // x 600), as 1/4 gives only 400 x 300.
  for (const unsigned int d : kScaleDenominators) {
    if (Scaled(width, d) >= target.width && Scaled(height, d) >= target.height) {
      denominator = d;
      break;
    }
  }
  s.cinfo.scale_num = 1;
  s.cinfo.scale_denom = denominator;
  s.cinfo.out_color_space = s.cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  s.cinfo.dct_method = JDCT_ISLOW;
  s.cinfo.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&s.cinfo);
  const std::uint32_t outWidth = s.cinfo.output_width;
  const std::uint32_t outHeight = s.cinfo.output_height;
  const int components = s.cinfo.output_components;
  // Checked before jpeg_start_decompress, which for a progressive picture already reads all the
  // scans, and before the rows are allocated. The cast loses nothing, as DecodePicture refuses
  // lengths above 32 bits.
  if (outWidth == 0 || outHeight == 0 || (components != 1 && components != 3) ||
      std::uint64_t{outWidth} * outHeight >
          DecodedPixelLimit(static_cast<std::uint32_t>(length))) {
    return Refuse(s);
  }
  (void)jpeg_start_decompress(&s.cinfo);
  const std::size_t stride = std::size_t{outWidth} * static_cast<std::size_t>(components);
  // Caught here so that the library object is destroyed first; the flag then tells DecodePicture
  // to throw again.
  try {
    out.samples.resize(stride * outHeight);
  } catch (const std::bad_alloc&) {
    (void)Refuse(s);
    s.trap.outOfMemory = true;
    return false;
  }
  out.width = outWidth;
  out.height = outHeight;
  out.components = components;
  // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and places the
  // next row.
  while (s.cinfo.output_scanline < outHeight) {
    JSAMPROW row = out.samples.data() + stride * s.cinfo.output_scanline;
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return Refuse(s);
  }
  (void)jpeg_finish_decompress(&s.cinfo);
  // Read only after jpeg_finish_decompress, which reads on to the end of the image and may still
  // warn.
  const bool clean = s.trap.manager.num_warnings == 0;
  jpeg_destroy_decompress(&s.cinfo);
  return clean;
}

}  // namespace

// The cross products compare the two aspect ratios without division. 1600 x 1067 into 160 x 120
// compares 192000 with 170720, so the width fills the box and the height is 1067 * 160 / 1600 =
// 106, rounded down to stay inside. A very flat picture would round to 0, hence the minimum of 1.
PictureBox FitInto(std::uint32_t width, std::uint32_t height, PictureBox box) noexcept {
  const std::uint32_t boxWidth = std::max<std::uint32_t>(box.width, 1);
  const std::uint32_t boxHeight = std::max<std::uint32_t>(box.height, 1);
  if (width == 0 || height == 0) return {1, 1};
  if (width <= boxWidth && height <= boxHeight) return {width, height};
  // Wider than the box: as wide as the box; else as high.
  if (std::uint64_t{width} * boxHeight >= std::uint64_t{height} * boxWidth) {
    const auto h = static_cast<std::uint32_t>(std::uint64_t{height} * boxWidth / width);
    return {boxWidth, std::max<std::uint32_t>(h, 1)};
  }
  const auto w = static_cast<std::uint32_t>(std::uint64_t{width} * boxHeight / height);
  return {std::max<std::uint32_t>(w, 1), boxHeight};
}

Picture ShrinkPicture(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgb,
                      PictureBox size) {
  Picture picture;
  // The clamp rules out enlarging, so every target pixel has source pixels of its own.
  picture.width = std::clamp<std::uint32_t>(size.width, 1, std::max<std::uint32_t>(width, 1));
  picture.height = std::clamp<std::uint32_t>(size.height, 1, std::max<std::uint32_t>(height, 1));
  picture.rgb.assign(std::size_t{picture.width} * picture.height * 3, 0);
  // An empty source gives a black picture and `rgb` is never read.
  if (width == 0 || height == 0) return picture;
  const std::size_t stride = std::size_t{width} * 3;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    // The source rows and columns this pixel covers: at least one each.
    const auto y0 = static_cast<std::uint32_t>(std::uint64_t{y} * height / picture.height);
    // Each band ends where the next begins, and the last ends at `height`, so no row is skipped,
    // counted twice or read past the end. With 150 rows reduced to 120, target row 0 covers source
    // row 0 and target row 3 covers rows 3 and 4.
    const auto y1 = std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * height /
                                                                picture.height));
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const auto x0 = static_cast<std::uint32_t>(std::uint64_t{x} * width / picture.width);
      const auto x1 = std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t{x + 1} * width /
                                                                  picture.width));
      std::array<std::uint64_t, 3> sum{};
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = rgb + stride * sy;
        for (std::uint32_t sx = x0; sx < x1; ++sx) {
          for (std::size_t c = 0; c < 3; ++c) sum[c] += row[std::size_t{sx} * 3 + c];
        }
      }
      const std::uint64_t count = std::uint64_t{x1 - x0} * (y1 - y0);
      std::uint8_t* pixel = picture.rgb.data() + (std::size_t{y} * picture.width + x) * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        // Adding half the count rounds to nearest: samples 10 and 11 give (21 + 1) / 2 = 11.
        pixel[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
      }
    }
  }
  return picture;
}

std::optional<std::vector<std::uint8_t>> ReadThumbnailJpeg(SourceFile& file) {
  IfdBlock ifd0;
  if (!ifd0.ReadAt(file, kIfd0Offset) || ifd0.nextOffset == 0) return std::nullopt;
  return ReadJpegNamedBy(file, ifd0.nextOffset, kMaxThumbnailReadBytes);
}

std::optional<Picture> DecodePicture(const std::uint8_t* jpeg, std::size_t length, PictureBox box,
                                     const std::atomic<bool>* abandon) {
  if (jpeg == nullptr || length == 0 || length > 0xFFFFFFFFu) return std::nullopt;
  PictureSession session{};
  // Set before the decode starts; PrepareJpegDecode fills in only the monitor and leaves this
  // pointer alone.
  session.progress.abandon = abandon;
  Decoded decoded;
  if (!DecodeAtScale(session, jpeg, static_cast<unsigned long>(length), box, decoded)) {
    if (session.trap.outOfMemory) throw std::bad_alloc();
    return std::nullopt;
  }
  if (decoded.components == 1) {
    // Grey samples become RGB pixels, in place from the last one back.
    const std::size_t pixels = std::size_t{decoded.width} * decoded.height;
    decoded.samples.resize(pixels * 3);
    // Going backwards, pixel i writes at 3i and above, so the samples below i are still unread;
    // going forwards, pixel 0 would overwrite samples 1 and 2.
    for (std::size_t i = pixels; i-- > 0;) {
      const std::uint8_t v = decoded.samples[i];
      decoded.samples[i * 3] = decoded.samples[i * 3 + 1] = decoded.samples[i * 3 + 2] = v;
    }
  }
  const PictureBox size = FitInto(decoded.width, decoded.height, box);
  if (size.width == decoded.width && size.height == decoded.height) {
    return Picture{decoded.width, decoded.height, std::move(decoded.samples)};
  }
  return ShrinkPicture(decoded.width, decoded.height, decoded.samples.data(), size);
}

std::optional<Picture> LoadPicture(const std::filesystem::path& path, PictureKind kind,
                                   PictureBox box, const std::atomic<bool>* abandon) {
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  if (!file) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> jpeg =
      kind == PictureKind::kCopyThumbnail ? ReadThumbnailJpeg(*file) : ReadPreviewJpeg(*file);
  if (!jpeg) return std::nullopt;
  return DecodePicture(jpeg->data(), jpeg->size(), box, abandon);
}

}  // namespace mendora
