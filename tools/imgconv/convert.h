// From a decoded picture to the bytes of a table, and the table as C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"
#include "image.h"
#include "pixels.h"

namespace imgconv {

enum class Format { rgb565, mono_pages };

struct Options {
  Format format = Format::rgb565;
  ByteOrder byte_order = ByteOrder::high_first;
  std::optional<Rect> crop;           // taken from the source before resizing
  std::optional<int> width, height;   // output size; the picture's own if unset
  Fit fit = Fit::stretch;
  Rgb background{};                   // behind transparency and around a contained picture
  std::optional<Dither> dither;       // unset: Floyd–Steinberg for mono, none for RGB565
  int threshold = 128;                // mono: brightness at which a pixel lights
  bool invert = false;                // mono: light the dark pixels instead
};

struct Table {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  RgbImage preview;                   // what the panel will show, decoded from `bytes`
  std::string origin;                 // one line: input and what was done to it
};

Dither effective_dither(const Options& options);

// Crops, resizes, quantises and packs. Throws std::invalid_argument.
Table convert(const std::string& name, const RgbImage& source, const Options& options);

struct SourceOptions {
  std::vector<std::string> includes;  // headers that declare the tables, so the compiler checks them
  std::string section;                // placement macro before each definition, or empty
  bool writable = false;              // initialised data in RAM rather than constant tables
  bool header = false;                // a header (#pragma once) defining the tables
  std::string command;                // how the tool was run, recorded in the file
};

std::string emit_source(const std::vector<Table>& tables, const SourceOptions& options);

// The previews one above the other, two grey rows between them.
RgbImage preview_sheet(const std::vector<Table>& tables);

bool is_identifier(const std::string& name);

}  // namespace imgconv
