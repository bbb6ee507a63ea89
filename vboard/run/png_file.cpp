#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vboard {
namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

namespace {
// libpng's errors end the write through longjmp; the message is kept for the report.
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
void png_warning_ignored(png_structp, png_const_charp) {}
}  // namespace

bool write_png(const std::string& path, const Image& image, std::string* error) {
  const auto failed = [&](const std::string& reason) {
    if (error) *error = path + ": " + reason;
    return false;
  };
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) return failed(std::string("cannot create: ") + std::strerror(errno));
  File f(raw);
  std::string png_message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, png_failed, png_warning_ignored);
  if (!png) return failed("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    const int saved = errno;
    return failed(png_message + (std::ferror(f.get()) ? std::string(": ") + std::strerror(saved) : ""));
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb& p = image.at(x, y);
      row[static_cast<std::size_t>(x) * 3] = p.r;
      row[static_cast<std::size_t>(x) * 3 + 1] = p.g;
      row[static_cast<std::size_t>(x) * 3 + 2] = p.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // What is still buffered reaches the file only now.
  const bool write_failed = std::fflush(f.get()) != 0 || std::ferror(f.get());
  const int saved = errno;
  if (std::fclose(f.release()) != 0 || write_failed)
    return failed(std::string("write failed: ") + std::strerror(write_failed ? saved : errno));
  return true;
}

std::optional<Image> read_png(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  Image out(static_cast<int>(img.width), static_cast<int>(img.height));
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = {buf[3 * i], buf[3 * i + 1], buf[3 * i + 2]};
  return out;
}

Image scale_image(const Image& in, int factor) {
  Image out(in.width * factor, in.height * factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.at(x, y) = in.at(x / factor, y / factor);
  return out;
}

}  // namespace vboard
