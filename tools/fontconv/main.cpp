// fontconv: glyph tables for small displays from real font files.
//
// Rasterises characters through FreeType (BDF, PCF, OpenType, TrueType,
// collections) into fixed cells, packs them in the byte layout a display
// driver reads, and writes a C++ source defining the table with the name
// and type the driver's header declares, plus a PNG preview of the bytes.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cell_fit.h"
#include "drawn_digits.h"
#include "gbk.h"
#include "glyph_table.h"
#include "layout.h"
#include "png_writer.h"
#include "raster.h"
#include "table_writer.h"

namespace {

// Printed as it stands for --help. The defaults it quotes are set elsewhere: the preview scale in
// Options, the size in complete() and the 4 px of the fit in kFitMargin, so a change there has to
// be repeated in this text.
const char kUsage[] = R"(usage: fontconv [options] --out FILE.cpp
       fontconv info FONT...

Makes a glyph table (a C++ source) from a font file.

Glyphs (one of):
  --chars ascii | FIRST-LAST   single-byte codes: ascii is 0x20-0x7E; a range
                               is given in hex, e.g. 20-7e
  --text TEXT                  the characters of a UTF-8 text, in order,
  --text-file FILE             repeats included; each gets its GBK code as key
  --drawn seven-segment        our drawn 32x32 glyphs: digits 0-9, '.', ':',
                               '%', degree Celsius, '-' (no font needed)

Rasterising:
  --font FILE                  a font file; give it again for fallbacks, asked
                               in order when a font lacks a character
  --face N                     face of the last --font in a collection (default 0)
  --repeat-font FILE           draw repeated characters of --text from this
  --repeat-face N              font instead (so duplicate keys can be told apart)
  --size PX                    pixel size asked of the fonts (default: cell height)
  --cell WxH                   glyph cell in pixels, e.g. 8x16
  --baseline ROW               baseline row from the cell top (default: the
                               font's ascent, centred in the cell)
  --dx N, --dy N               shift every glyph by N pixels
  --no-fit                     keep the placement as it is; by default the whole
                               set is moved (up to 4 px) where it loses least ink
  --threshold T                anti-alias outlines and keep coverage >= T (0-255);
                               default: FreeType's monochrome rasteriser

Table:
  --layout columns|rows|pages  columns: column-major, top byte first, bit 7 up;
                               rows: row-major, bit 7 leftmost;
                               pages: 8-row pages, a byte a column, bit 0 on top
  --shape grid|flat|records|page-rows
                               grid: NAME[glyphs][bytes]; flat: NAME[bytes];
                               records: TYPE NAME[n] of {{lead, trail}, {bytes}};
                               page-rows: NAME[glyphs*pages][--row-bytes]
  --name NAME                  the array's name
  --type TYPE                  record type for --shape records
  --header FILE                header declaring the table (#included, so the
                               compiler checks name and type)
  --terminator                 end with a zero byte (flat) or zero record (records)
  --row-bytes N                row length for page-rows (zero padded)
  --ram                        initialised data in RAM (not const)
  --out FILE                   the C++ source to write
  --preview FILE               a PNG of the table's glyphs, read back from its bytes
  --preview-scale N            preview magnification (default 3)
  -h, --help                   this text
)";

// Holds the command line as parse() reads it. Zero or empty mostly stands for "not given", which
// complete() then rejects or replaces by a default; later steps take the result as const.
struct Options {
  std::string chars, text, text_file, drawn;
  struct FontArg {
    std::string path;
    int face = 0;
  };
  // Order matters: it is the order in which the fonts are asked for a character.
  std::vector<FontArg> fonts;
  std::optional<FontArg> repeat_font;
  int size = 0;
  int cell_w = 0, cell_h = 0;
  fontconv::Placement placement;
  // Lies outside the 0 to 255 range of --threshold and so stands for the monochrome default.
  int threshold = -1;
  bool fit = true;
  fontconv::TableFormat format;
  std::string header, out, preview;
  int preview_scale = 3;
};

// Does not return, so callers can use a checked value right after the test. std::exit does not
// unwind the stack, so destructors of local objects do not run.
[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "fontconv: %s\n", msg.c_str());
  std::exit(1);
}

// Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. The whole text must be used up, so "8px"
// is refused; the empty string needs its own test because there too the end pointer sits on the
// terminating zero.
int to_int(const std::string& s, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0') die(std::string("bad number for ") + what + ": " + s);
  return static_cast<int>(v);
}

// The glyphs' source fonts, size, cell and placement; false for any other argument.
template <typename Value>
bool glyph_option(const std::string& a, Value value, Options& o) {
  // Calling value() consumes the next argument, so it may happen only inside the branch whose name
  // matched. A false return has therefore consumed nothing, and the argument can be offered to
  // output_option.
  if (a == "--font") {
    o.fonts.push_back({value(), 0});
  } else if (a == "--face") {
    // The face belongs to the font named last: after "--font a --font b --face 1" only b uses face
    // 1. Without this test back() would be called on an empty vector.
    if (o.fonts.empty()) die("--face comes after the --font it applies to");
    o.fonts.back().face = to_int(value(), "--face");
  } else if (a == "--repeat-font") {
    o.repeat_font = Options::FontArg{value(), 0};
  } else if (a == "--repeat-face") {
    // The optional has to hold a font before its face can be set.
    if (!o.repeat_font) die("--repeat-face comes after --repeat-font");
    o.repeat_font->face = to_int(value(), "--repeat-face");
  } else if (a == "--size") {
    o.size = to_int(value(), "--size");
  } else if (a == "--cell") {
    const std::string v = value();
    // Splits at the first x, so "8x16" gives width 8 and height 16; to_int then refuses an empty
    // or odd half.
    const auto x = v.find('x');
    if (x == std::string::npos) die("--cell wants WxH, e.g. 8x16");
    o.cell_w = to_int(v.substr(0, x), "--cell");
    o.cell_h = to_int(v.substr(x + 1), "--cell");
  } else if (a == "--baseline") {
    o.placement.baseline = to_int(value(), "--baseline");
  } else if (a == "--dx") {
    o.placement.dx = to_int(value(), "--dx");
  } else if (a == "--dy") {
    o.placement.dy = to_int(value(), "--dy");
  } else if (a == "--no-fit") {
    o.fit = false;
  } else if (a == "--threshold") {
    o.threshold = to_int(value(), "--threshold");
  } else {
    return false;
  }
  return true;
}

// The table's layout, shape and names and the files written; false for any other argument.
template <typename Value>
bool output_option(const std::string& a, Value value, Options& o, bool& have_layout) {
  if (a == "--layout") {
    const auto l = fontconv::parse_layout(value());
    if (!l) die("--layout is columns, rows or pages");
    o.format.layout = *l;
    // Kept apart from the layout itself, because the default value columns could not be told from
    // an explicit choice.
    have_layout = true;
  } else if (a == "--shape") {
    const auto s = fontconv::parse_shape(value());
    if (!s) die("--shape is grid, flat, records or page-rows");
    o.format.shape = *s;
  } else if (a == "--name") {
    o.format.name = value();
  } else if (a == "--type") {
    o.format.type = value();
  } else if (a == "--header") {
    o.header = value();
  } else if (a == "--terminator") {
    o.format.terminator = true;
  } else if (a == "--row-bytes") {
    o.format.row_bytes = to_int(value(), "--row-bytes");
  } else if (a == "--ram") {
    o.format.read_only = false;
  } else if (a == "--out") {
    o.out = value();
  } else if (a == "--preview") {
    o.preview = value();
  } else if (a == "--preview-scale") {
    o.preview_scale = to_int(value(), "--preview-scale");
  } else {
    return false;
  }
  return true;
}

// What every run needs, and the defaults that follow from what was given.
void complete(Options& o, bool have_layout) {
  // Each test adds 0 or 1. A source given with an empty value counts as not given.
  const int sources = !o.chars.empty() + !o.text.empty() + !o.text_file.empty() + !o.drawn.empty();
  if (sources != 1) die("give exactly one of --chars, --text, --text-file, --drawn");
  if (o.out.empty()) die("--out is required");
  if (o.format.name.empty()) die("--name is required");
  if (!have_layout) die("--layout is required");
  // Drawn glyphs bring their own fixed 32x32 cell, so fonts, cell and size matter only for the
  // other sources.
  if (o.drawn.empty()) {
    if (o.fonts.empty()) die("--font is required");
    if (o.cell_w <= 0 || o.cell_h <= 0) die("--cell is required");
    // For an 8x16 cell without --size the fonts are asked for 16 pixels.
    if (o.size <= 0) o.size = o.cell_h;
  }
  // Copied only now, after all arguments were read, so --cell may stand anywhere on the command
  // line.
  o.placement.cell_width = o.cell_w;
  o.placement.cell_height = o.cell_h;
}

// Walks the arguments once from left to right. Where a single-valued option is repeated, the later
// value replaces the earlier one, while --font adds to its list.
Options parse(int argc, char** argv) {
  Options o;
  bool have_layout = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Holds i by reference, so the copies passed to the two option functions still advance this
    // loop past the value they take.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    // Ends the run as soon as it is met, before complete() could complain about required options.
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--chars") {
      o.chars = value();
    } else if (a == "--text") {
      o.text = value();
    } else if (a == "--text-file") {
      o.text_file = value();
    } else if (a == "--drawn") {
      o.drawn = value();
    } else if (!glyph_option(a, value, o) && !output_option(a, value, o, have_layout)) {
      die("unknown option " + a + " (see --help)");
    }
  }
  complete(o, have_layout);
  return o;
}

// Binary mode delivers the bytes unchanged on every platform; collect() drops the line ends
// itself.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die(path + ": cannot read");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Never hands back null, since a font that cannot be opened ends the run with the library's
// message. Every font gets the same size and threshold.
std::unique_ptr<fontconv::Font> open_font(const Options::FontArg& f, const Options& o) {
  std::string err;
  auto font = fontconv::Font::open(f.path, f.face, {o.size, o.threshold}, &err);
  if (!font) die(err);
  return font;
}

// Printable codes appear in quotes, with the quote itself escaped, and the others as hex: 0x41
// gives 'A' and 0xa0 gives 0xa0.
std::string ascii_label(int code) {
  if (code == '\'') return "'\\''";
  if (code >= 0x20 && code < 0x7F) return std::string("'") + static_cast<char>(code) + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02x", code);
  return buf;
}

// Produces the glyphs in table order, already cut to their final cells. On the way it adds a
// description of each font or text file to inputs, for the banner, and adds the ink lost in
// cropping to clipped_total.
std::vector<fontconv::Glyph> collect(const Options& o, std::vector<std::string>& inputs, int& clipped_total) {
  std::vector<fontconv::Glyph> glyphs;
  // This source returns before any font is opened, so neither fitting nor clipping applies to it.
  if (!o.drawn.empty()) {
    if (o.drawn != "seven-segment") die("--drawn knows only seven-segment");
    for (int i = 0; i < fontconv::kDrawnGlyphs; ++i)
      glyphs.push_back({fontconv::drawn_glyph_name(i), std::nullopt, std::nullopt, fontconv::drawn_glyph(i)});
    return glyphs;
  }
  // Owns the fonts for the length of this function. The raw pointers in source and in the
  // histogram map refer to them and must not outlive it.
  std::vector<std::unique_ptr<fontconv::Font>> chain;  // asked in order
  for (const auto& f : o.fonts) {
    chain.push_back(open_font(f, o));
    inputs.push_back(f.path + " face " + std::to_string(f.face) + ": " + chain.back()->describe());
  }
  // Stays null without --repeat-font, and render() then falls back to the normal chain.
  std::unique_ptr<fontconv::Font> repeat;
  if (o.repeat_font) {
    repeat = open_font(*o.repeat_font, o);
    inputs.push_back(o.repeat_font->path + " face " + std::to_string(o.repeat_font->face) +
                     " (repeated keys): " + repeat->describe());
  }
  // Glyphs are rendered with a margin round the cell; each font's share of
  // the set is cropped once all are known (see cell_fit.h), since fonts
  // place their designs differently.
  const int margin = o.fit ? fontconv::kFitMargin : 0;
  // The size has to agree with what FitHistogram and crop expect: an 8x16 cell with margin 4 is
  // rendered as 16x24. With --no-fit the margin is 0.
  const fontconv::Placement wide = fontconv::padded(o.placement, margin);
  std::vector<const fontconv::Font*> source;  // the font of each glyph, in order
  // Tries the preferred font, if there is one, and then the chain in order. It records the chosen
  // font exactly once per returned cell, so source[i] belongs to glyph i as long as each call
  // appends one glyph.
  auto render = [&](char32_t cp, const std::string& label, const fontconv::Font* first) {
    std::vector<const fontconv::Font*> order;
    if (first) order.push_back(first);
    for (const auto& f : chain) order.push_back(f.get());
    for (const fontconv::Font* f : order) {
      if (!f->has(cp)) continue;
      auto cell = f->cell(cp, wide);
      // Some fonts map a character to an empty glyph. Such a result is passed over in favour of
      // the next font, unless the character is meant to be blank.
      if (cell && (!cell->blank() || fontconv::blank_by_design(cp))) {
        source.push_back(f);
        return *cell;
      }
    }
    die("no font has " + label);
  };
  // Needs two passes: the shift of a font depends on all of its glyphs, so every padded cell must
  // be counted before the first one is cropped.
  auto finish = [&](std::vector<fontconv::Glyph>& set) {
    std::map<const fontconv::Font*, fontconv::FitHistogram> hists;
    // try_emplace creates a histogram when a font is first met and otherwise returns the existing
    // one; the glyph is added in both cases.
    for (std::size_t i = 0; i < set.size(); ++i)
      hists.try_emplace(source[i], o.cell_w, o.cell_h, margin).first->second.add(set[i].cell);
    for (std::size_t i = 0; i < set.size(); ++i) {
      auto& g = set[i];
      // Without fitting, the zero shift and zero margin make crop copy the cell unchanged.
      const fontconv::Shift shift = o.fit ? hists.at(source[i]).best() : fontconv::Shift{};
      const int ink = g.cell.count_set();
      g.cell = fontconv::crop(g.cell, shift, o.cell_w, o.cell_h, margin);
      // A glyph with 40 ink pixels before and 38 after the crop adds 2.
      clipped_total += ink - g.cell.count_set();
    }
  };

  if (!o.chars.empty()) {
    // The default "ascii" range gives 95 glyphs, from the space to the tilde.
    int first = 0x20, last = 0x7E;
    if (o.chars != "ascii") {
      const auto dash = o.chars.find('-');
      if (dash == std::string::npos) die("--chars is ascii or FIRST-LAST in hex");
      // Both ends are read as hex without a prefix, so "20-7e" means 32 to 126. The test below
      // keeps the range ascending and within one byte.
      first = static_cast<int>(std::strtol(o.chars.substr(0, dash).c_str(), nullptr, 16));
      last = static_cast<int>(std::strtol(o.chars.substr(dash + 1).c_str(), nullptr, 16));
      if (first < 0 || last > 0xFF || first > last) die("bad --chars range " + o.chars);
    }
    // The code is used directly as the Unicode character: 0xe9 asks the fonts for U+00E9. These
    // glyphs carry no key and so cannot fill a records table.
    for (int c = first; c <= last; ++c)
      glyphs.push_back({ascii_label(c), std::nullopt, std::nullopt, render(static_cast<char32_t>(c), ascii_label(c), nullptr)});
    finish(glyphs);
    return glyphs;
  }

  std::string text = o.text;
  if (!o.text_file.empty()) {
    text = read_file(o.text_file);
    inputs.push_back(o.text_file + " (characters)");
  }
  std::string stripped;  // the text file may be laid out in lines
  // Blanks and tabs are dropped as well, and from --text just as from a file, so an ASCII space
  // never becomes a glyph here.
  for (char ch : text)
    if (ch != '\n' && ch != '\r' && ch != ' ' && ch != '\t') stripped += ch;
  std::string err;
  const auto chars = tools::gbk_characters(stripped, &err);
  if (!chars) die(err);
  std::map<char32_t, int> seen;
  for (const auto& c : *chars) {
    const std::string label = tools::encode_utf8(c.code_point);
    // The post-increment yields the count before this character: 0 at the first occurrence, which
    // is not a repeat, and 1 at the second, which is.
    const bool repeated = seen[c.code_point]++ > 0;
    // Asks the repeat font first for a second or later occurrence. If that font lacks the
    // character, render() goes on to the chain.
    glyphs.push_back({label, c.lead, c.trail, render(c.code_point, label, repeated ? repeat.get() : nullptr)});
  }
  finish(glyphs);
  return glyphs;
}

// Glyphs read back from the table's bytes, 16 to a row, on a grid.
void write_preview(const Options& o, const std::vector<fontconv::Glyph>& glyphs) {
  const auto& format = o.format;
  const int w = glyphs.front().cell.width();
  const int h = glyphs.front().cell.height();
  // The picture is made from the packed bytes rather than from the cells, so an error in packing
  // would be visible in it. The set must not be empty; main() has that checked by table_definition
  // beforehand.
  const auto bytes = fontconv::table_bytes(format, glyphs);
  const std::size_t per_glyph = fontconv::packed_size(format.layout, w, h);
  const int cols = 16;
  // Rounds up: 95 glyphs need (95 + 15) / 16 = 6 rows.
  const int rows = static_cast<int>((glyphs.size() + cols - 1) / cols);
  const int s = std::max(1, o.preview_scale);
  // The extra pixel is the grid line. An 8x16 glyph at scale 3 takes 25 x 49 pixels, so with the
  // closing line sixteen of them make an image 401 wide.
  const int cw = w * s + 1, ch = h * s + 1;
  const int img_w = cols * cw + 1, img_h = rows * ch + 1;
  // The grey fill remains visible as the grid lines and in the unused places of the last row.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(img_w) * img_h, 0xC0);
  std::size_t at = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    tools::Bitmap g;
    // Steps over the two key bytes in front of each record's glyph.
    if (format.shape == fontconv::Shape::records) at += 2;
    if (format.shape == fontconv::Shape::page_rows) {
      // One page a row: gather the pages' first w bytes back into a glyph.
      std::vector<std::uint8_t> pages;
      for (int p = 0; p < (h + 7) / 8; ++p) {
        pages.insert(pages.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + w);
        // Advances by the full row length, so the zero padding behind the w glyph bytes is
        // skipped.
        at += static_cast<std::size_t>(format.row_bytes);
      }
      g = fontconv::unpack(pages.data(), w, h, format.layout);
    } else {
      g = fontconv::unpack(bytes.data() + at, w, h, format.layout);
      at += per_glyph;
    }
    // Glyph 17 of an 8x16 set at scale 3 lands in column 1, row 1, with its corner at 26, 50.
    const int ox = static_cast<int>(i % cols) * cw + 1, oy = static_cast<int>(i / cols) * ch + 1;
    // Integer division repeats each glyph pixel s times both ways: at scale 3, x = 0 to 2 all read
    // column 0.
    for (int y = 0; y < h * s; ++y)
      for (int x = 0; x < w * s; ++x)
        px[static_cast<std::size_t>(oy + y) * img_w + ox + x] = g.get(x / s, y / s) ? 0x00 : 0xFF;
  }
  std::string err;
  if (!tools::write_png_gray(o.preview, img_w, img_h, px, &err)) die(err);
}

// Starts behind the word "info" and stops at the first font that fails. Success is judged by the
// error text staying empty, not by the report.
int info(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    std::string err;
    const std::string report = fontconv::font_info(argv[i], &err);
    if (!err.empty()) die(err);
    std::printf("%s\n%s", argv[i], report.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before parse(), which would reject "info" as an unknown option.
  if (argc >= 2 && std::string(argv[1]) == "info") return info(argc, argv);
  const Options o = parse(argc, argv);
  std::vector<std::string> inputs;
  int clipped = 0;
  const auto glyphs = collect(o, inputs, clipped);
  // Lost ink is only reported; the table is still written and the exit status stays 0.
  if (clipped > 0)
    std::fprintf(stderr, "fontconv: note: %d ink pixels of %s fell outside their cells\n", clipped, o.format.name.c_str());

  std::string err;
  const auto definition = fontconv::table_definition(o.format, glyphs, &err);
  // Has to succeed before the preview is drawn, because table_bytes relies on the checks made
  // here.
  if (!definition) die(err);
  const int w = glyphs.front().cell.width(), h = glyphs.front().cell.height();
  // Records the arguments without the program's own name, along with the inputs gathered by
  // collect().
  tools::Provenance prov{"fontconv", std::vector<std::string>(argv + 1, argv + argc), inputs,
                         o.format.name + ": " + std::to_string(glyphs.size()) + " glyphs of " + std::to_string(w) +
                             "x" + std::to_string(h) + ", layout " + fontconv::layout_name(o.format.layout)};
  std::string src = tools::banner(prov) + "\n";
  if (!o.header.empty()) src += "#include \"" + o.header + "\"\n";
  // Only read-only definitions use CONST_TABLE, so a --ram table goes without this include.
  if (o.format.read_only) src += "#include \"sections.h\"\n";
  src += "\n" + *definition;
  // The preview first: a run that fails leaves no table behind for the build to take.
  if (!o.preview.empty()) write_preview(o, glyphs);
  if (!tools::write_text_file(o.out, src, &err)) die(err);
  return 0;
}
