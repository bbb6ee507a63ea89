// PNG files of Images (written by our encoder, read with libpng), for screens, storyboards, diffs and the LED picture.
#pragma once

#include <optional>
#include <string>

#include "vboard/outputs.h"

namespace vboard {

// Writes the picture; on failure returns false and, given `error`, says why
// ("<path>: <reason>"). A failed write leaves no complaint on stderr.
bool write_png(const std::string& path, const Image& image, std::string* error = nullptr);
std::optional<Image> read_png(const std::string& path);
Image scale_image(const Image& in, int factor);
// The same into `out`, whose buffer is reused.
void scale_image_into(const Image& in, int factor, Image& out);

}  // namespace vboard
