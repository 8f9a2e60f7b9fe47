/* Checks the libjpeg-turbo a Windows build links (cmake/WindowsChecks.cmake):
 * the libjpeg 6b interface of libjpeg-turbo 2.1.5 with arithmetic coding and
 * the memory source and destination, and the bytes it writes. It encodes a
 * fixed picture in the flavours a camera preview comes in, decodes each at
 * 1/8 with the settings of thumbnail/ThumbnailJpeg.cpp and encodes a
 * 160 x 120 raster the way the thumbnail is encoded, and prints a hash of
 * each result. The same program built on Linux against Debian's
 * libjpeg62-turbo prints the line WindowsChecks.cmake expects:
 *   cc cmake/windows-check/jpeg_check.c -ljpeg && ./a.out
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#if JPEG_LIB_VERSION != 62
#error "libjpeg 6b interface (JPEG_LIB_VERSION 62) expected"
#endif
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER) || LIBJPEG_TURBO_VERSION_NUMBER != 2001005
#error "libjpeg-turbo 2.1.5 expected"
#endif
#if !defined(C_ARITH_CODING_SUPPORTED) || !defined(D_ARITH_CODING_SUPPORTED)
#error "arithmetic coding expected, as in Debian's build"
#endif
#if !defined(MEM_SRCDST_SUPPORTED)
#error "jpeg_mem_src and jpeg_mem_dest expected"
#endif

enum { kWidth = 320, kHeight = 240, kThumbWidth = 160, kThumbHeight = 120 };

static unsigned long long Fnv(const unsigned char* bytes, size_t size) {
  unsigned long long h = 14695981039346656037ULL;
  size_t i;
  for (i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ULL;
  }
  return h;
}

/* In two halves: no reliance on the C runtime's support of %llx. */
static void PrintHash(unsigned long long h) {
  printf("%08lx%08lx", (unsigned long)(h >> 32), (unsigned long)(h & 0xffffffffUL));
}

static unsigned char* Encode(const unsigned char* rgb, int width, int height, int quality,
                             int h_samp, int v_samp, int progressive, int arith, int jfif,
                             unsigned long* size) {
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr e;
  unsigned char* out = NULL;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, size);
  c.image_width = (JDIMENSION)width;
  c.image_height = (JDIMENSION)height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.comp_info[0].h_samp_factor = h_samp;
  c.comp_info[0].v_samp_factor = v_samp;
  if (progressive) jpeg_simple_progression(&c);
  c.arith_code = arith ? TRUE : FALSE;
  c.write_JFIF_header = jfif ? TRUE : FALSE;
  c.write_Adobe_marker = FALSE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = (JSAMPROW)(rgb + (size_t)c.next_scanline * (size_t)width * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return out;
}

/* Decodes at 1/8 as the thumbnail step does; returns width * height * 3 bytes. */
static unsigned char* DecodeEighth(const unsigned char* jpeg, unsigned long size, int* width,
                                   int* height) {
  struct jpeg_decompress_struct d;
  struct jpeg_error_mgr e;
  unsigned char* image;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg, size);
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = 8;
  d.out_color_space = JCS_RGB;
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = FALSE;
  d.do_block_smoothing = FALSE;
  d.quantize_colors = FALSE;
  d.dither_mode = JDITHER_NONE;
  d.two_pass_quantize = FALSE;
  jpeg_start_decompress(&d);
  *width = (int)d.output_width;
  *height = (int)d.output_height;
  image = (unsigned char*)malloc((size_t)d.output_width * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = image + (size_t)d.output_scanline * d.output_width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return image;
}

int main(void) {
  static unsigned char picture[kWidth * kHeight * 3];
  static unsigned char raster[kThumbWidth * kThumbHeight * 3];
  unsigned int seed = 12345u;
  int x, y, k, flavour;
  for (y = 0; y < kHeight; ++y) {
    for (x = 0; x < kWidth; ++x) {
      unsigned char* p = picture + ((size_t)y * kWidth + (size_t)x) * 3;
      seed = seed * 1103515245u + 12345u;
      p[0] = (unsigned char)((unsigned)(x * 255 / kWidth) + ((seed >> 16) & 15u));
      p[1] = (unsigned char)(y * 255 / kHeight + ((x / 7 + y / 5) % 2) * 60);
      p[2] = (unsigned char)((x * y + (int)((seed >> 20) & 63u)) & 255);
    }
  }
  printf("mendora-jpeg-check");
  /* 4:2:0 baseline, 4:2:2 progressive, 4:4:4 arithmetic. */
  for (flavour = 0; flavour < 3; ++flavour) {
    unsigned long size = 0, thumbSize = 0;
    int width = 0, height = 0;
    unsigned char* jpeg = Encode(picture, kWidth, kHeight, 85, flavour == 2 ? 1 : 2,
                                 flavour == 0 ? 2 : 1, flavour == 1, flavour == 2, 1, &size);
    unsigned char* small = DecodeEighth(jpeg, size, &width, &height);
    unsigned char* thumb;
    for (y = 0; y < kThumbHeight; ++y)
      for (x = 0; x < kThumbWidth; ++x)
        for (k = 0; k < 3; ++k)
          raster[((size_t)y * kThumbWidth + (size_t)x) * 3 + (size_t)k] =
              small[((size_t)(y % height) * (size_t)width + (size_t)(x % width)) * 3 + (size_t)k];
    thumb = Encode(raster, kThumbWidth, kThumbHeight, 30, 2, 2, 0, 0, 0, &thumbSize);
    printf(" %lu:", size);
    PrintHash(Fnv(jpeg, size));
    printf(" %dx%d:", width, height);
    PrintHash(Fnv(small, (size_t)width * (size_t)height * 3));
    printf(" %lu:", thumbSize);
    PrintHash(Fnv(thumb, thumbSize));
    free(jpeg);
    free(small);
    free(thumb);
  }
  printf("\n");
  return 0;
}
