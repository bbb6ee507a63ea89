// imgconv: turns PNG or JPEG pictures into C++ tables for small displays.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "convert.h"
#include "image_io.h"

namespace {

using namespace imgconv;

// Printed as it stands for --help. The option names are matched by hand in parse_command_line and
// picture_option, so a new option has to be added both there and here.
constexpr const char* usage = R"(usage: imgconv [options] -o OUTPUT NAME=PICTURE [NAME=PICTURE ...]

Converts PNG or JPEG pictures into C++ tables (unsigned char arrays with C
linkage) for colour or monochrome display modules, and writes a PNG preview
of what the display will show. Every table gets the same options.

Output:
  -o, --output FILE        the C++ source (or header, with --header) to write
  --preview FILE           PNG of the tables as the panel shows them (several
                           tables are stacked top to bottom)
  --include HEADER         #include "HEADER" before the tables (repeatable); give
                           the header that declares them so the compiler checks
                           name, type and size
  --section MACRO          put MACRO before each definition (e.g. CONST_TABLE)
  --ram                    tables are initialised data, not const
  --header                 write a header with #pragma once (include it once)

Size:
  --crop X,Y,W,H           take this part of the picture first
  --size WxH               output size (default: the picture's own)
  --fit stretch|cover|contain
                           stretch to the size (default), cover it and cut
                           the overhang evenly, or fit inside with borders
  --background RRGGBB      colour behind transparent pixels and borders
                           (default 000000)

Pixels:
  --format rgb565|mono     RGB565, two bytes a pixel (default), or one bit a
                           pixel in display pages: 8 rows a byte, bit 0 the
                           top row, one byte per column, pages from the top
  --byte-order high|low    RGB565: high byte first (default) or low byte first
  --dither fs|none         Floyd-Steinberg error diffusion or plain rounding
                           (default: fs for mono, none for rgb565)
  --threshold N            mono: brightness 0-255 from which a pixel lights (128)
  --invert                 mono: light the dark pixels instead

Example: a 128x64 OLED bitmap and a 240x320 panel picture
  imgconv --format mono --size 128x64 --fit cover -o logo.cpp logo=photo.jpg
  imgconv --size 240x320 --dither fs --preview p.png -o pic.cpp pic=photo.png
)";

struct Input {
  std::string name;
  std::filesystem::path path;
};

// For mistakes on the command line, with exit status 2; main returns 1 when the conversion fails.
// It is called only while the arguments are parsed, before any file has been written, so leaving
// through std::exit abandons no work.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "imgconv: " << message << "\n(imgconv --help shows the options)\n";
  std::exit(2);
}

// The whole text must be a number: for "12px" stoi stops after two characters, used differs from
// the size, and the call ends in fail. Text without digits and values too large for an int make
// stoi throw, which leads to the same message.
int parse_int(const std::string& text, const std::string& what) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  fail("bad number '" + text + "' for " + what);
}

// Splits at every separator and insists on exactly `count` numbers, so "0,0,100" is refused where
// four are expected. An empty piece, as in "1,,2,3", already fails in parse_int.
std::vector<int> parse_list(const std::string& text, char separator, std::size_t count, const std::string& what) {
  std::vector<int> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // For the last piece `end` is npos, and the huge length this gives is cut by substr to what
    // remains of the text.
    values.push_back(parse_int(text.substr(start, end - start), what));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (values.size() != count) fail("bad value '" + text + "' for " + what);
  return values;
}

Rgb parse_colour(const std::string& text) {
  // Checked first because stoul would also accept a sign, leading spaces or a 0x prefix. After
  // this test it cannot throw.
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    fail("bad colour '" + text + "' (RRGGBB expected)");
  const unsigned long v = std::stoul(text, nullptr, 16);
  // Each cast keeps the low eight bits: for FF8000 the shifts give FF, FF80 and FF8000, which
  // leaves 255, 128 and 0.
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::string crc_of(const std::vector<std::uint8_t>& bytes) {
  // 0 is the starting value for zlib's CRC. The result has 32 bits even where unsigned long is
  // wider, so it prints as eight digits, zeros in front included, and fits the buffer with its
  // terminator.
  const unsigned long crc = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

// The size and pixel options, shared by every table; false for any other
// argument. `value` takes the option's value from the command line.
template <typename Value>
bool picture_option(const std::string& arg, Value value, Options& options) {
  // value() moves the caller's position in the argument list, so a branch calls it once, and only
  // after the name has matched. When the function returns false, nothing has been consumed and the
  // caller can go on testing the same argument.
  if (arg == "--crop") {
    // Only the width and height are checked here; X and Y may be negative.
    const auto v = parse_list(value(), ',', 4, "--crop");
    if (v[2] <= 0 || v[3] <= 0) fail("--crop needs a positive width and height");
    options.crop = Rect{v[0], v[1], v[2], v[3]};
  } else if (arg == "--size") {
    const auto v = parse_list(value(), 'x', 2, "--size");
    // The upper limit bounds the table: 8192 x 8192 is 67108864 pixels, or 128 MiB at two bytes
    // each.
    if (v[0] <= 0 || v[1] <= 0 || v[0] > 8192 || v[1] > 8192) fail("--size must be between 1x1 and 8192x8192");
    options.width = v[0];
    options.height = v[1];
  } else if (arg == "--fit") {
    const std::string& v = value();
    if (v == "stretch") options.fit = Fit::stretch;
    else if (v == "cover") options.fit = Fit::cover;
    else if (v == "contain") options.fit = Fit::contain;
    else fail("--fit is stretch, cover or contain");
  } else if (arg == "--background") {
    options.background = parse_colour(value());
  } else if (arg == "--format") {
    const std::string& v = value();
    if (v == "rgb565") options.format = Format::rgb565;
    else if (v == "mono") options.format = Format::mono_pages;
    else fail("--format is rgb565 or mono");
  } else if (arg == "--byte-order") {
    const std::string& v = value();
    if (v == "high") options.byte_order = ByteOrder::high_first;
    else if (v == "low") options.byte_order = ByteOrder::low_first;
    else fail("--byte-order is high or low");
  } else if (arg == "--dither") {
    const std::string& v = value();
    if (v == "fs") options.dither = Dither::floyd_steinberg;
    else if (v == "none") options.dither = Dither::none;
    else fail("--dither is fs or none");
  } else if (arg == "--threshold") {
    options.threshold = parse_int(value(), "--threshold");
    if (options.threshold < 0 || options.threshold > 256) fail("--threshold is 0 to 256");
  } else if (arg == "--invert") {
    options.invert = true;
  } else {
    return false;
  }
  return true;
}

struct CommandLine {
  Options options;
  SourceOptions source;
  std::optional<std::filesystem::path> output, preview;
  std::vector<Input> inputs;
  // The command recorded in the file names inputs by their file name only,
  // so the same pictures give the same file on every machine.
  std::string command = "imgconv";
  bool help = false;
};

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the argument after the current option and steps `i` onto it, so the loop's own
    // increment then passes over it. The text is not examined, which lets a value begin with a
    // dash, as in --crop -5,0,20,20. `arg` still refers to the option afterwards.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) fail(arg + " needs a value");
      return args[++i];
    };
    // Help returns at once, before the checks for an output and a picture, so it works alone. A
    // bad argument in front of it still fails first.
    if (arg == "-h" || arg == "--help") {
      c.help = true;
      return c;
    } else if (arg == "-o" || arg == "--output") {
      c.output = value();
      continue;
    } else if (arg == "--preview") {
      c.preview = value();
      continue;
    } else if (arg == "--include") {
      c.source.includes.push_back(value());
    } else if (arg == "--section") {
      c.source.section = value();
      if (!is_identifier(c.source.section)) fail("--section needs a macro name");
    } else if (arg == "--ram") {
      c.source.writable = true;
    } else if (arg == "--header") {
      c.source.header = true;
    } else if (picture_option(arg, value, c.options)) {
    } else if (!arg.empty() && arg[0] == '-') {
      fail("unknown option " + arg);
    } else {
      // The first equals sign divides name from path, so the path may contain more of them. The
      // name becomes that of a C++ table and therefore has to be an identifier.
      const std::size_t eq = arg.find('=');
      if (eq == std::string::npos) fail("'" + arg + "': NAME=PICTURE expected");
      Input input{arg.substr(0, eq), arg.substr(eq + 1)};
      if (!is_identifier(input.name)) fail("'" + input.name + "' is not a C identifier");
      c.command += " " + input.name + "=" + input.path.filename().string();
      c.inputs.push_back(input);
      continue;
    }
    // Reached by the options that shape the generated text; -o and --preview have skipped it, so
    // the output paths do not alter the file. If the option took a value, `i` now stands on it and
    // args[i] adds it. A new option without a value must join the list below, or its own name
    // would be recorded twice.
    c.command += " " + arg;
    if (arg != "--ram" && arg != "--header" && arg != "--invert") c.command += " " + args[i];
  }
  if (!c.output) fail("no output file (-o)");
  if (c.inputs.empty()) fail("no picture to convert");
  return c;
}

// Converts every picture, then writes the preview and the source; throws
// when a picture cannot be read or a file cannot be written.
void convert_and_write(CommandLine& c) {
  std::vector<Table> tables;
  for (const Input& input : c.inputs) {
    // Read once and used twice, so the checksum in the origin line belongs to exactly the bytes
    // that were decoded.
    const auto bytes = read_file(input.path);
    Table table = convert(input.name, decode_image(bytes, c.options.background), c.options);
    table.origin = "from " + input.path.filename().string() + " (crc32 " + crc_of(bytes) + "), " + table.origin;
    tables.push_back(std::move(table));
  }
  // Has to be set before emit_source, which receives the command as part of the source options.
  c.source.command = c.command;
  // The whole text is built in memory before any file is touched, so a picture that fails to
  // convert leaves earlier output as it was.
  const std::string text = emit_source(tables, c.source);
  // The preview first: when it cannot be written, no table is either.
  if (c.preview) write_png(*c.preview, preview_sheet(tables));
  // Written beside the target and renamed, so a failed run leaves no half file.
  const std::filesystem::path temporary = c.output->string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    // Buffered output may fail only when it is flushed, so the stream is tested after that. A file
    // that could not be opened shows up here as well.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  // The block above has closed the stream by now, so the complete file takes the target's name,
  // replacing an existing one.
  std::filesystem::rename(temporary, *c.output);
}

}  // namespace

// Parsing stands outside the try block because its errors end the program through fail. Whatever
// the conversion throws is caught here and becomes one line on stderr and status 1.
int main(int argc, char** argv) {
  CommandLine command_line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (command_line.help) {
    std::cout << usage;
    return 0;
  }
  try {
    convert_and_write(command_line);
  } catch (const std::exception& e) {
    std::cerr << "imgconv: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
