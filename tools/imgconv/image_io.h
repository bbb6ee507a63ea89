// Reading PNG and JPEG files, writing PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "image.h"

namespace imgconv {

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Decodes a PNG or JPEG file (told apart by their signatures). Transparent
// pixels are blended over `background`. Throws ImageError.
RgbImage load_image(const std::filesystem::path& path, Rgb background = {});
RgbImage decode_image(const std::vector<std::uint8_t>& bytes, Rgb background = {});

// Writes an 8-bit RGB PNG without time stamps or text chunks, so the same
// picture always gives the same file. Throws ImageError.
void write_png(const std::filesystem::path& path, const RgbImage& image);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

}  // namespace imgconv
