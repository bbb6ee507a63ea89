/*
 * Writes pixel buffers as 8-bit PNG files through libpng. The grey and RGB entry points differ
 * only in colour type and channel count, and both hand over to one routine that checks the buffer,
 * opens the file and writes it row by row. The bitmap entry point first expands its bits to grey
 * bytes and then takes the grey path. A failure returns false and, if the caller gave an error
 * string, leaves the path and a reason in it.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tools {
namespace {

// As the deleter of File it closes the stream on whichever return ends the write.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One write with libpng's C error handling kept inside this function.
bool write_png(const std::string& path, int width, int height, int color_type, int channels,
               const std::vector<std::uint8_t>& pixels, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  if (width <= 0 || height <= 0) return fail("empty image");
  // The row loop indexes the buffer without further checks, so the size must match exactly: 10 x 4
  // in RGB needs 120 bytes. The cast makes the product a size_t before it can overflow an int.
  if (pixels.size() != static_cast<std::size_t>(width) * height * channels)
    return fail("pixel buffer does not match the image size");

  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail("cannot open for writing");

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("libpng initialisation failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("libpng initialisation failed");
  }
  // libpng reports an error by jumping back to this point, where setjmp then yields non-zero. Both
  // structs exist by now, so this branch can free them, and the file object was built earlier, so
  // the return still closes it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("libpng write error");
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio may hold the last bytes in its buffer, so a full disk can show up only at this flush.
  if (std::fflush(file.get()) != 0) return fail("write failed");
  return true;
}

}  // namespace

bool write_png_gray(const std::string& path, int width, int height,
                    const std::vector<std::uint8_t>& pixels, std::string* error) {
  return write_png(path, width, height, PNG_COLOR_TYPE_GRAY, 1, pixels, error);
}

bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& pixels, std::string* error) {
  return write_png(path, width, height, PNG_COLOR_TYPE_RGB, 3, pixels, error);
}

bool write_png_bitmap(const std::string& path, const Bitmap& bitmap, std::string* error) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(bitmap.width()) * bitmap.height());
  // Rows follow each other without padding, the order write_png_gray expects.
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      grey[static_cast<std::size_t>(y) * bitmap.width() + x] = bitmap.get(x, y) ? 0x10 : 0xF0;
  return write_png_gray(path, bitmap.width(), bitmap.height(), grey, error);
}

}  // namespace tools
