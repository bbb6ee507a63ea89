// PNG output for previews. The files carry no time or text chunks, so the
// same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"

namespace tools {

// 8-bit grey, one byte a pixel, rows top to bottom.
bool write_png_gray(const std::string& path, int width, int height,
                    const std::vector<std::uint8_t>& pixels, std::string* error);

// 8-bit RGB, three bytes a pixel, rows top to bottom.
bool write_png_rgb(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& pixels, std::string* error);

// A one-bit image as dark ink on a light ground.
bool write_png_bitmap(const std::string& path, const Bitmap& bitmap, std::string* error);

}  // namespace tools
