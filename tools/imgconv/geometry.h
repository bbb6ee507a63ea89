// Cropping and resampling a picture to the size of a panel or table.
#pragma once

#include "image.h"

namespace imgconv {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// How a picture of another shape is brought to the output size.
enum class Fit {
  stretch,  // scaled in both directions to the exact size
  cover,    // scaled to cover the output, the overhang cut off evenly
  contain,  // scaled to fit inside, the rest filled with the background
};

// The part of `image` inside `area`, clipped to the picture.
RgbImage crop(const RgbImage& image, Rect area);

// Box-filtered when shrinking (every source pixel counts by the area it
// covers), bilinear when enlarging.
RgbImage resample(const RgbImage& image, int width, int height);

RgbImage fit_to(const RgbImage& image, int width, int height, Fit fit, Rgb background);

}  // namespace imgconv
