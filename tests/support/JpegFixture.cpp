/*
 * Encodes and decodes pictures in memory through libjpeg, and reads or adds marker segments by
 * plain byte arithmetic without it. The encoders all go through EncodeBytes, which keeps the
 * library's state in a session, lets Encode fill it and copies the result into a vector;
 * DecodeJpeg pairs a session with Decode in the same way. A fatal library error jumps back into
 * Encode or Decode, which destroys the codec object and returns false; the caller turns that into
 * an exception or an empty optional.
 */
#include "tests/support/JpegFixture.h"

// clang-format off
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

#include <stdexcept>

#include "tests/support/TiffBuilder.h"

namespace mendora::test {
namespace {

// JumpToTrap casts the library's error manager pointer back to the whole Trap, which works only
// while `manager` is the first member.
struct Trap {
  jpeg_error_mgr manager;  // first: libjpeg sees only this part
  std::jmp_buf jump;
};

// Must not return: libjpeg takes error_exit as final, and its default handler ends the process.
// Warnings do not come this way, so data that merely draws warnings still decodes.
[[noreturn]] void JumpToTrap(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<Trap*>(cinfo->err)->jump, 1);
}

// Lives in the caller of Encode, so what the library stored here before an error is still defined
// after the longjmp; locals of Encode changed since setjmp would not be.
struct EncodeSession {
  jpeg_compress_struct cinfo;
  Trap trap;
  unsigned char* buffer;
  unsigned long size;
};

struct DecodeSession {
  jpeg_decompress_struct cinfo;
  Trap trap;
};

enum class JpegForm { kBaseline, kProgressive, kGrey };

// Only trivially destructible locals here: errors jump back to the setjmp.
bool Encode(EncodeSession& s, const RgbImage& image, int quality, JpegForm form) {
  s.cinfo.err = jpeg_std_error(&s.trap.manager);
  s.trap.manager.error_exit = JumpToTrap;
  // Set before the codec object is created, since creating it can already raise an error. The
  // session starts zeroed, so destroying an object that was barely begun finds null pointers.
  if (setjmp(s.trap.jump) != 0) {
    jpeg_destroy_compress(&s.cinfo);
    return false;
  }
  jpeg_create_compress(&s.cinfo);
  // `buffer` is null and `size` 0 at this point, which makes the library allocate the output with
  // malloc; EncodeBytes therefore releases it with free. Both hold the finished JPEG once
  // jpeg_finish_compress has run.
  jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
  s.cinfo.image_width = image.width;
  s.cinfo.image_height = image.height;
  s.cinfo.input_components = 3;
  s.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  // Has to follow jpeg_set_defaults, which would choose YCbCr for RGB input again. The rows handed
  // in stay RGB; the library derives the luminance.
  if (form == JpegForm::kGrey) jpeg_set_colorspace(&s.cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  // Comes after the colour space is settled, because the scan script depends on the number of
  // components.
  if (form == JpegForm::kProgressive) jpeg_simple_progression(&s.cinfo);
  jpeg_start_compress(&s.cinfo, TRUE);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    // The cast is there because the library's row type is not const; the compressor only reads the
    // row. `rgb` must hold width * height * 3 bytes.
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data()) +
                   static_cast<std::size_t>(s.cinfo.next_scanline) * image.width * 3;
    (void)jpeg_write_scanlines(&s.cinfo, &row, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  jpeg_destroy_compress(&s.cinfo);
  return true;
}

std::vector<std::uint8_t> EncodeBytes(const RgbImage& image, int quality, JpegForm form) {
  EncodeSession session{};
  const bool encoded = Encode(session, image, quality, form);
  std::vector<std::uint8_t> bytes;
  if (encoded) bytes.assign(session.buffer, session.buffer + session.size);
  std::free(session.buffer);
  if (!encoded) throw std::runtime_error("test JPEG could not be encoded");
  return bytes;
}

bool Decode(DecodeSession& s, std::span<const std::uint8_t> jpeg, RgbImage& image) {
  s.cinfo.err = jpeg_std_error(&s.trap.manager);
  s.trap.manager.error_exit = JumpToTrap;
  if (setjmp(s.trap.jump) != 0) {
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  jpeg_mem_src(&s.cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  (void)jpeg_read_header(&s.cinfo, TRUE);
  s.cinfo.out_color_space = JCS_RGB;
  (void)jpeg_start_decompress(&s.cinfo);
  image.width = s.cinfo.output_width;
  image.height = s.cinfo.output_height;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    JSAMPROW row = image.rgb.data() + static_cast<std::size_t>(s.cinfo.output_scanline) * image.width * 3;
    // Leaves the loop when no row arrives instead of spinning; jpeg_finish_decompress then raises
    // an error for the missing rows, and Decode returns false.
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) break;
  }
  (void)jpeg_finish_decompress(&s.cinfo);
  jpeg_destroy_decompress(&s.cinfo);
  return true;
}

}  // namespace

// The caller keeps x < width and y < height; nothing checks them here.
Rgb RgbImage::At(std::uint32_t x, std::uint32_t y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// Calls `pixel` once for each position, left to right and top to bottom, the order in which the
// bytes are stored.
RgbImage MakeRgbImage(std::uint32_t width, std::uint32_t height, const PixelFunction& pixel) {
  RgbImage image{width, height, {}};
  image.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgb p = pixel(x, y);
      image.rgb.insert(image.rgb.end(), {p.r, p.g, p.b});
    }
  }
  return image;
}

std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
  return EncodeBytes(image, quality, JpegForm::kBaseline);
}

std::vector<std::uint8_t> EncodeProgressiveJpeg(const RgbImage& image, int quality) {
  return EncodeBytes(image, quality, JpegForm::kProgressive);
}

std::vector<std::uint8_t> EncodeGreyJpeg(const RgbImage& image, int quality) {
  return EncodeBytes(image, quality, JpegForm::kGrey);
}

std::vector<std::uint8_t> EncodeJpeg(std::uint32_t width, std::uint32_t height,
                                     const PixelFunction& pixel, int quality) {
  return EncodeJpeg(MakeRgbImage(width, height, pixel), quality);
}

std::optional<RgbImage> DecodeJpeg(std::span<const std::uint8_t> jpeg) {
  DecodeSession session{};
  RgbImage image;
  if (!Decode(session, jpeg, image)) return std::nullopt;
  return image;
}

std::optional<RgbImage> DecodeJpegFile(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return DecodeJpeg(bytes);
}

std::vector<std::uint8_t> SegmentMarkers(std::span<const std::uint8_t> jpeg) {
  std::vector<std::uint8_t> markers;
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return markers;
  markers.push_back(0xD8);
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    markers.push_back(marker);
    // Coded data follows the SOS header and carries no length, so the walk cannot go past it.
    if (marker == 0xDA) break;
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    // The length field counts its own two bytes but not the marker's: FF E0 00 10 at offset 2
    // gives 16, so the next marker is at 2 + 2 + 16 = 20.
    at += 2 + length;
  }
  return markers;
}

int JpegComponentCount(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xDA) break;
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC): FF Cn, length,
    // precision, height, width, then the number of components.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    // Offset 9 is marker 2 + length 2 + precision 1 + height 2 + width 2. A header cut off before
    // that byte counts as 0 components.
    if (frame) return at + 9 < jpeg.size() ? jpeg[at + 9] : 0;
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    at += 2 + length;
  }
  return 0;
}

std::vector<std::uint8_t> InsertSegmentAfterSoi(std::span<const std::uint8_t> jpeg,
                                                std::uint8_t marker,
                                                std::span<const std::uint8_t> payload) {
  if (jpeg.size() < 2) return {jpeg.begin(), jpeg.end()};
  // The length includes its own two bytes, high byte first: a payload of 300 gives 302, written 01
  // 2E. Sixteen bits leave room for 65533 payload bytes.
  const std::size_t length = payload.size() + 2;
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace mendora::test
