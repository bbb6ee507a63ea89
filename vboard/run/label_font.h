// The labels on the pictures the runner writes (storyboard captions, the
// LED picture's seconds), set in an outline font through FreeType at a size
// a reader takes in at a glance, blended onto what is below.
#pragma once

#include <string_view>

#include "vboard/outputs.h"

namespace vboard {

// Text height in pixels of the labels (the font's pixel size).
inline constexpr int kLabelPixels = 16;

// Width of `text` in pixels at `pixels`.
int label_width(std::string_view text, int pixels = kLabelPixels);
// Draws `text` with the top of its line box at y; clipped to the picture.
void draw_label(Image& img, int x, int y, std::string_view text, Rgb colour, int pixels = kLabelPixels);
// The height of a line of labels at `pixels` (ascent + descent).
int label_line_height(int pixels = kLabelPixels);

}  // namespace vboard
