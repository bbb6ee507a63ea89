// fontrom: the image of the serial GBK font ROM, from font files.
//
// Lays out the identification texts, ASCII glyphs in six sizes and every
// GBK character in four sizes at the ROM's addresses (rom_layout.h), in
// the ROM's column layout, and writes the raw image plus a PNG preview
// drawn from the image's own bytes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "gbk.h"
#include "layout.h"
#include "png_writer.h"
#include "rom_image.h"

namespace {

// The 23 940 positions are 126 lead bytes (0x81-0xFE) times 190 trail bytes (0x40-0xFE without
// 0x7F). The region names, the default threshold and the limit of 8 threads are written out by
// hand, so they have to be kept in step with main() and the region tables.
const char kUsage[] = R"(usage: fontrom --out FILE [options]

Writes the font ROM image (0x66C200 bytes): identification texts at
0x000000, 0x000014 and 0x00001E, ASCII glyphs of 12, 16, 24, 32, 48 and 64
pixels, and all 23 940 GBK positions at 12, 16, 24 and 32 pixels, column
by column, bit 7 the upper pixel. Codes that map to no character stay blank.

  --out FILE            the image to write
  --preview FILE        PNG of sample text in every size, drawn from the image
  --font REGION=LIST    fonts for one region, replacing the defaults; REGION is
                        ascii12 ascii16 ascii24 ascii32 ascii48 ascii64 gbk12
                        gbk16 gbk24 gbk32; LIST is FILE[@FACE][:PX] items
                        separated by commas, first choice first
  --name TEXT           identification texts (UTF-8; stored in GBK): the ROM's
  --charset TEXT        name (16 bytes at most), its character set and its
  --version TEXT        version (8 bytes each)
  --threshold T         outlines are anti-aliased and pixels of coverage >= T
                        (0-255) set, default 80; -1: monochrome rasteriser
  --threads N           rasterising threads (default: the machine's cores, at
                        most 8); the image is the same for every N
  --report              print what each region holds and how long it took
  -h, --help            this text
)";

// Being noreturn, it lets the value() lambda in main() and the checks in parse_list() go on
// without a fallback result.
[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "fontrom: %s\n", msg.c_str());
  std::exit(1);
}

// Splits "a.ttc@1:28,b.pcf" into a.ttc with face 1 at 28 px, then b.pcf with FontChoice's
// defaults. The order is kept, as it is the order in which fonts are tried for a character.
std::vector<fontrom::FontChoice> parse_list(const std::string& list) {
  std::vector<fontrom::FontChoice> out;
  std::size_t at = 0;
  // The test is <= so that an empty list, or the nothing after a trailing comma, still yields an
  // item and ends in the error below instead of being dropped silently.
  while (at <= list.size()) {
    const std::size_t comma = list.find(',', at);
    std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    fontrom::FontChoice choice;
    // The size is cut off before the face because it comes last in the item. The last colon
    // counts, so a path that itself contains one needs an explicit size after it; the same goes
    // for '@' and the face.
    if (const auto colon = item.rfind(':'); colon != std::string::npos) {
      // atoi gives 0 for text that is not a number, and a size of 0 later means the region's cell
      // height.
      choice.pixel_size = std::atoi(item.c_str() + colon + 1);
      item.resize(colon);
    }
    if (const auto atsign = item.rfind('@'); atsign != std::string::npos) {
      choice.face = std::atoi(item.c_str() + atsign + 1);
      item.resize(atsign);
    }
    if (item.empty()) die("empty font in --font list");
    choice.path = item;
    out.push_back(choice);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// Text drawn from the image the way the panel draws it: half-width bytes
// from an ASCII region, double-byte codes from a GBK region of the size.
void draw_text(tools::Bitmap& page, int x, int y, const std::string& gbk, int size,
               const std::vector<std::uint8_t>& image) {
  // Either lookup can come back empty, as no GBK region exists at 48 or 64. Such characters are
  // not drawn but still take up their width, so the rest of the line keeps its place.
  const auto ascii = fontrom::ascii_region(size);
  const auto chinese = fontrom::gbk_region(size);
  for (std::size_t i = 0; i < gbk.size();) {
    const auto b = static_cast<std::uint8_t>(gbk[i]);
    // A high byte starts a pair only if another byte follows; a lone one at the end is handled as
    // a half-width character.
    if (b > 0x80 && i + 1 < gbk.size()) {
      const auto t = static_cast<std::uint8_t>(gbk[i + 1]);
      if (chinese && fontrom::valid_gbk(b, t)) {
        const auto g = fontrom::read_glyph(image, *fontrom::gbk_address(b, t, size), *chinese);
        // Unpacks with the same column layout that draw_region() packs with, so the preview shows
        // the stored bytes and not a second rendering.
        page.blit(fontconv::unpack(g.bytes.data(), g.width, g.height, fontconv::Layout::columns), x, y);
      }
      // A pair is a full cell wide and a single byte half of one: at size 16, the character after
      // "A" starts 8 pixels on, and the one after a following Chinese character 16 further.
      x += size;
      i += 2;
    } else {
      if (ascii) {
        const auto g = fontrom::read_glyph(image, *fontrom::ascii_address(b, size), *ascii);
        page.blit(fontconv::unpack(g.bytes.data(), g.width, g.height, fontconv::Layout::columns), x, y);
      }
      x += size / 2;
      i += 1;
    }
  }
}

void write_preview(const std::string& path, const std::vector<std::uint8_t>& image) {
  // The height is the sum of the steps of y below: 4 at the top, 48 for three texts, 6 of gap, 92
  // for the four smaller ASCII sizes, 68 for the shared line and 92 for the GBK sizes make 310.
  // Another region or line needs a taller page.
  tools::Bitmap page(560, 310);
  int y = 4;
  // The identification texts, as the start-up screen reads them.
  const std::pair<std::uint32_t, std::uint32_t> ids[] = {{fontrom::kIdNameAddr, fontrom::kIdNameRead},
                                                          {fontrom::kIdCharsetAddr, fontrom::kIdCharsetRead},
                                                          {fontrom::kIdVersionAddr, fontrom::kIdVersionRead}};
  for (const auto& [addr, n] : ids) {
    std::string text(reinterpret_cast<const char*>(image.data() + addr), n);
    // Unused bytes of the image are zero, so the text ends at the first of them, or after all n
    // bytes if there is none.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    draw_text(page, 4, y, text, 16, image);
    y += 16;
  }
  y += 6;
  for (const auto& r : fontrom::kAsciiRegions) {
    draw_text(page, 4, y, "ASCII " + std::to_string(r.height) + ": AaZz09~", r.height, image);
    y += r.height + 2;
    // Stopping here relies on the table running from small to large.
    if (r.height == 32) break;  // the two largest share a line below
  }
  draw_text(page, 4, y, "48:Ag", 48, image);
  // Starting 16 rows higher puts the bottom of the 64-pixel glyphs level with the 48-pixel ones.
  // The x offset is six half-width cells of 24 pixels: five for "48:Ag" and one left blank.
  draw_text(page, 4 + 24 * 6, y - 16, "64:Qj", 64, image);
  y += 64 + 4;
  for (const auto& r : fontrom::kGbkRegions) {
    const auto text = tools::utf8_to_gbk(std::to_string(r.height) + "点阵：中文字库测试，龘！");
    // If the sample has no GBK form its line stays empty, yet y still moves on.
    if (text) draw_text(page, 4, y, *text, r.height, image);
    y += r.height + 2;
  }
  std::string err;
  if (!tools::write_png_bitmap(path, page, &err)) die(err);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, preview;
  fontrom::RomFonts fonts = fontrom::default_fonts();
  fontrom::IdTexts texts;
  // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1. The
  // upper bound of 8 applies to this default only, not to --threads.
  int threads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  bool report = false;
  int threshold = fontrom::kDefaultThreshold;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the option's argument, so the loop does not read it as an option. Whatever
    // comes next is taken, even if it starts with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--out") {
      out = value();
    } else if (a == "--preview") {
      preview = value();
    } else if (a == "--font") {
      const std::string v = value();
      // Splits at the first '=', so paths in the list may contain further ones.
      const auto eq = v.find('=');
      if (eq == std::string::npos) die("--font wants REGION=LIST");
      const std::string region = v.substr(0, eq);
      const auto list = parse_list(v.substr(eq + 1));
      bool found = false;
      for (std::size_t r = 0; r < fontrom::kAsciiRegions.size(); ++r)
        if (region == "ascii" + std::to_string(fontrom::kAsciiRegions[r].height)) {
          // Replaces the region's whole default chain, fallback fonts included; if a region is
          // named twice, the later list stands.
          fonts.ascii[r] = list;
          found = true;
        }
      for (std::size_t r = 0; r < fontrom::kGbkRegions.size(); ++r)
        if (region == "gbk" + std::to_string(fontrom::kGbkRegions[r].height)) {
          fonts.gbk[r] = list;
          found = true;
        }
      if (!found) die("unknown region " + region + " (see --help)");
    } else if (a == "--name") {
      texts.name = value();
    } else if (a == "--charset") {
      texts.charset = value();
    } else if (a == "--version") {
      texts.version = value();
    } else if (a == "--threads") {
      // Zero, negative and non-numeric values all become 1.
      threads = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--threshold") {
      threshold = std::atoi(value().c_str());
    } else if (a == "--report") {
      report = true;
    } else {
      die("unknown option " + a + " (see --help)");
    }
  }
  if (out.empty()) die("--out is required (see --help)");

  const auto t0 = std::chrono::steady_clock::now();
  std::string err;
  const auto result = fontrom::build_image(fonts, texts, threads, &err, threshold);
  if (!result) die(err);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(result->image.data()), static_cast<std::streamsize>(result->image.size()));
  file.close();
  // One check after close() covers a failed open, a failed write and a failed final flush, since
  // the stream keeps its error state.
  if (!file) die(out + ": write failed");
  // Runs after the image is on disk: if the preview fails, the program exits with 1 but the image
  // file remains.
  if (!preview.empty()) write_preview(preview, result->image);
  if (report) {
    // The time covers building, writing the image and drawing the preview.
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const auto& st : result->stats)
      std::printf("%-5s %2d px: %5d characters, %5d drawn, %4d without a glyph\n", st.chinese ? "GBK" : "ASCII",
                  st.height, st.characters, st.drawn, st.missing);
    for (const auto& in : result->inputs) std::printf("input: %s\n", in.c_str());
    // This is the number of threads asked for; draw_region() starts fewer for small regions.
    std::printf("image: %zu bytes in %.2f s with %d threads\n", result->image.size(), s, threads);
  }
  return 0;
}
