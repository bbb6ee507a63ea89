/*
 * Turns PNG and JPEG data into RgbImage pictures and writes such pictures back as PNG. load_image
 * reads the whole file into memory and passes it to decode_image, which picks libpng or libjpeg by
 * the first bytes. Errors reported by either library become an ImageError, to which load_image
 * adds the path. Only the PNG route uses the background colour, since the JPEG one yields plain
 * RGB.
 */
#include "image_io.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace imgconv {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Adding 127 before the division rounds to the nearest: value 200 at alpha 128 over 0 gives 25727
// / 255 = 100. Alpha 255 returns the value itself and alpha 0 the background.
std::uint8_t blend(unsigned value, unsigned alpha, unsigned background) {
  return static_cast<std::uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

RgbImage decode_png(const std::vector<std::uint8_t>& bytes, Rgb background) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw ImageError(std::string("PNG: ") + png.message);
  png.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE works from the format field, so RGBA has to be set before the buffer is sized.
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    throw ImageError(std::string("PNG: ") + png.message);
  }
  RgbImage image(static_cast<int>(png.width), static_cast<int>(png.height));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * png.width + static_cast<std::size_t>(x)) * 4];
      image.at(x, y) = {blend(p[0], p[3], background.r), blend(p[1], p[3], background.g),
                        blend(p[2], p[3], background.b)};
    }
  }
  return image;
}

// libjpeg reports fatal errors through error_exit, which must not return;
// we jump back to the decoder and turn the message into an exception there.
struct JpegError {
  // Must stay the first member: jpeg_fail gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  // The message is formatted before the jump, because the decompressor it comes from is destroyed
  // at the landing point.
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Only trivially destructible locals live between setjmp and a longjmp.
bool decode_jpeg_rows(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& rgb,
                      unsigned& width, unsigned& height, JpegError& error) {
  // Zeroed so that jpeg_destroy_decompress has defined fields to look at even when creation itself
  // fails.
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header fills in a default output colour space, so the choice comes after it, and
  // before jpeg_start_decompress acts on it. The buffer needs three bytes a pixel, for grey files
  // too.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the next
  // row of the buffer.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(info.output_scanline) * width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The vector and the error record live in this frame, outside the one that longjmp cuts short, so
// they are still valid and are destroyed normally after a failure.
RgbImage decode_jpeg(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> rgb;
  unsigned width = 0, height = 0;
  JpegError error{};
  if (!decode_jpeg_rows(bytes, rgb, width, height, error))
    throw ImageError(std::string("JPEG: ") + error.message);
  RgbImage image(static_cast<int>(width), static_cast<int>(height));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3];
      image.at(x, y) = {p[0], p[1], p[2]};
    }
  return image;
}

}  // namespace

RgbImage decode_image(const std::vector<std::uint8_t>& bytes, Rgb background) {
  static constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G'};
  // Four signature bytes are enough to choose the decoder; libpng checks the full eight itself.
  if (bytes.size() >= 8 && std::equal(std::begin(png_signature), std::end(png_signature), bytes.begin()))
    return decode_png(bytes, background);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes);
  throw ImageError("neither a PNG nor a JPEG file");
}

RgbImage load_image(const std::filesystem::path& path, Rgb background) {
  try {
    return decode_image(read_file(path), background);
  } catch (const ImageError& e) {
    throw ImageError(path.string() + ": " + e.what());
  }
}

void write_png(const std::filesystem::path& path, const RgbImage& image) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.pixels().size() * 3);
  for (const Rgb& p : image.pixels()) {
    rgb.push_back(p.r);
    rgb.push_back(p.g);
    rgb.push_back(p.b);
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = PNG_FORMAT_RGB;
  // The zero stride tells libpng that the rows follow each other without padding, as the loop
  // above packs them.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr))
    throw ImageError(path.string() + ": " + png.message);
}

}  // namespace imgconv
