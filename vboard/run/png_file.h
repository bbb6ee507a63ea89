// PNG files of Images (libpng), for screens, storyboards, diffs and the LED picture.
#pragma once

#include <optional>
#include <string>

#include "vboard/outputs.h"

namespace vboard {

bool write_png(const std::string& path, const Image& image);
std::optional<Image> read_png(const std::string& path);
Image scale_image(const Image& in, int factor);

}  // namespace vboard
