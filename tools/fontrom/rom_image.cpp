/*
 * Builds the ROM image in memory. build_image() zeroes the buffer, stores the identification
 * texts, then hands each region to draw_region() as a list of jobs, each pairing an address with a
 * character. Worker threads there only render, each with its own fonts, into slots that no other
 * thread writes; once they have joined, the calling thread chooses one shift per font and copies
 * the packed glyphs into the image. The first failure ends the build with a reason in *error.
 * read_glyph() goes the other way, from image bytes back to one glyph.
 */
#include "rom_image.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "cell_fit.h"
#include "gbk.h"
#include "layout.h"
#include "raster.h"

namespace fontrom {
namespace {

constexpr const char* kMisc = "/usr/share/fonts/X11/misc/";
constexpr const char* kUnifont = "/usr/share/fonts/opentype/unifont/unifont.otf";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kZenHeiMono = 1, kZenHeiSharp = 2;

// One glyph to draw: where it goes and which character it shows.
struct Job {
  std::uint32_t address;
  char32_t code_point;
};

// The cell is kept with its margin until every glyph has been seen, because the shift that decides
// which part to crop is known only then.
struct Rendered {
  tools::Bitmap padded;
  int font = -1;  // index in the chain, -1: no font has it
};

// Fonts in order of preference. A font's index here equals its index in the choices, and the
// histograms and shifts rely on that.
struct Chain {
  std::vector<std::unique_ptr<fontconv::Font>> fonts;
};

std::optional<Chain> open_chain(const std::vector<FontChoice>& choices, int cell_height, int threshold,
                                std::string* error) {
  Chain chain;
  for (const auto& s : choices) {
    auto f = fontconv::Font::open(s.path, s.face, {s.pixel_size > 0 ? s.pixel_size : cell_height, threshold}, error);
    // One unusable font fails the whole chain; skipping it would move the indexes of the fonts
    // after it.
    if (!f) return std::nullopt;
    chain.fonts.push_back(std::move(f));
  }
  return chain;
}

// Draws one region: renders every job (in parallel), fits each font's
// share into the cell, packs the glyphs into the image.
bool draw_region(const Region& region, const std::vector<FontChoice>& choices, const std::vector<Job>& jobs,
                 int threads, int threshold, std::vector<std::uint8_t>& image, RegionStats& stats,
                 std::string* error) {
  const int margin = fontconv::kFitMargin;
  fontconv::Placement placement;
  placement.cell_width = region.width;
  placement.cell_height = region.height;
  const fontconv::Placement wide = fontconv::padded(placement, margin);

  std::vector<Rendered> out(jobs.size());
  // At most one thread per started 256 jobs, as each has to open every font: the 95 ASCII
  // characters get one thread, 20 000 jobs up to 79 if that many are allowed.
  const int n = std::max(1, std::min<int>(threads, static_cast<int>(jobs.size() / 256) + 1));
  std::vector<std::string> errors(static_cast<std::size_t>(n));
  std::vector<std::vector<fontconv::FitHistogram>> hists(static_cast<std::size_t>(n));
  {
    // The pool has its own block because jthread joins in its destructor: after the closing brace
    // out, errors and hists are complete and can be read without locks.
    std::vector<std::jthread> pool;
    for (int t = 0; t < n; ++t) {
      // t is captured by value since the loop goes on changing it while the thread runs.
      pool.emplace_back([&, t] {
        auto chain = open_chain(choices, region.height, threshold, &errors[static_cast<std::size_t>(t)]);
        if (!chain) return;
        auto& h = hists[static_cast<std::size_t>(t)];
        for (std::size_t i = 0; i < chain->fonts.size(); ++i) h.emplace_back(region.width, region.height, margin);
        // Interleaved jobs keep the threads equally busy whatever the order.
        for (std::size_t j = static_cast<std::size_t>(t); j < jobs.size(); j += static_cast<std::size_t>(n)) {
          for (std::size_t f = 0; f < chain->fonts.size(); ++f) {
            if (!chain->fonts[f]->has(jobs[j].code_point)) continue;
            auto cell = chain->fonts[f]->cell(jobs[j].code_point, wide);
            // A font that has the character but draws it blank is passed over and the next one
            // tried, unless the character is a space.
            if (!cell || (cell->blank() && !fontconv::blank_by_design(jobs[j].code_point))) continue;
            // Must come before the move below empties the cell. Only glyphs really taken from font
            // f count towards its shift.
            h[f].add(*cell);
            out[j] = {std::move(*cell), static_cast<int>(f)};
            break;
          }
        }
      });
    }
  }
  // Has to precede the merge: a thread whose chain failed to open leaves its histogram list empty,
  // and h[f] would read past its end.
  for (const auto& e : errors)
    if (!e.empty()) {
      if (error) *error = e;
      return false;
    }

  std::vector<fontconv::Shift> shifts;
  for (std::size_t f = 0; f < choices.size(); ++f) {
    // Counts from all threads are joined before a shift is chosen, so the choice does not rest on
    // one thread's share. All glyphs from one font get the same shift and keep their positions
    // relative to each other.
    fontconv::FitHistogram total(region.width, region.height, margin);
    for (const auto& h : hists) total.merge(h[f]);
    shifts.push_back(total.best());
  }
  stats.height = region.height;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    ++stats.characters;
    // Nothing is written for a missing character, so its place keeps the zero bytes of a blank
    // glyph.
    if (out[j].font < 0) {
      ++stats.missing;
      continue;
    }
    const auto cell = fontconv::crop(out[j].padded, shifts[static_cast<std::size_t>(out[j].font)], region.width,
                                     region.height, margin);
    const auto bytes = fontconv::pack(cell, fontconv::Layout::columns);
    // std::copy checks no bounds: a job's address must leave room for a whole glyph inside the
    // image.
    std::copy(bytes.begin(), bytes.end(), image.begin() + jobs[j].address);
    ++stats.drawn;
  }
  return true;
}

bool put_text(std::vector<std::uint8_t>& image, std::uint32_t addr, std::uint32_t room, const std::string& utf8,
              std::string* error) {
  const auto gbk = tools::utf8_to_gbk(utf8);
  if (!gbk) {
    if (error) *error = "identification text '" + utf8 + "' has no GBK form";
    return false;
  }
  // Room is counted in GBK bytes, not characters: two Chinese characters take 4, though 6 in
  // UTF-8.
  if (gbk->size() > room) {
    if (error) *error = "identification text '" + utf8 + "' is longer than the " + std::to_string(room) + " bytes read";
    return false;
  }
  // No terminator is written; the zeroed buffer supplies the bytes after a shorter text.
  std::memcpy(image.data() + addr, gbk->data(), gbk->size());
  return true;
}

}  // namespace

RomFonts default_fonts() {
  const std::string misc = kMisc;
  RomFonts f;
  // Positions must follow kAsciiRegions and kGbkRegions, since build_image() pairs fonts and
  // regions by index.
  f.ascii[0] = {{misc + "6x12.pcf.gz"}};
  f.ascii[1] = {{misc + "8x16.pcf.gz"}};
  f.ascii[2] = {{misc + "12x24.pcf.gz"}};
  // The large ASCII sizes from the outline face, a little under the cell
  // height so descenders and brackets stay inside.
  f.ascii[3] = {{kZenHei, kZenHeiMono, 28}};
  // Seven eighths of the cell, as for the other two: 28 of 32, 42 of 48, 56 of 64.
  f.ascii[4] = {{kZenHei, kZenHeiMono, 42}};
  f.ascii[5] = {{kZenHei, kZenHeiMono, 56}};
  f.gbk[0] = {{misc + "wenquanyi_9pt.pcf"}, {kZenHei, kZenHeiSharp}, {kZenHei}, {kUnifont}};
  f.gbk[1] = {{misc + "wenquanyi_12pt.pcf"}, {kUnifont}};
  f.gbk[2] = {{kZenHei}, {kUnifont}};
  f.gbk[3] = {{kZenHei}, {kUnifont}};
  return f;
}

std::optional<BuildResult> build_image(const RomFonts& fonts, const IdTexts& texts, int threads,
                                       std::string* error, int threshold) {
  BuildResult result;
  result.image.assign(kImageSize, 0x00);  // blank glyphs are all clear bits
  // Each text is limited by what is read back and by the distance to the next text, so none can
  // run into its neighbour. The name gives up one more byte, which leaves a zero within the part
  // that is read.
  if (!put_text(result.image, kIdNameAddr, std::min(kIdNameRead - 1, kIdCharsetAddr - kIdNameAddr), texts.name, error) ||
      !put_text(result.image, kIdCharsetAddr, std::min(kIdCharsetRead, kIdVersionAddr - kIdCharsetAddr), texts.charset, error) ||
      !put_text(result.image, kIdVersionAddr, kIdVersionRead, texts.version, error))
    return std::nullopt;

  for (std::size_t r = 0; r < kAsciiRegions.size(); ++r) {
    std::vector<Job> jobs;
    for (int c = 0x20; c <= 0x7E; ++c)
      jobs.push_back({*ascii_address(static_cast<std::uint8_t>(c), kAsciiRegions[r].height), static_cast<char32_t>(c)});
    RegionStats s;
    if (!draw_region(kAsciiRegions[r], fonts.ascii[r], jobs, threads, threshold, result.image, s, error)) return std::nullopt;
    result.stats.push_back(s);
  }

  // The GBK code space once, decoded through iconv; unmapped codes stay blank.
  std::vector<std::pair<std::uint32_t, char32_t>> codes;  // (index, character)
  {
    tools::GbkDecoder decoder;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const auto l = static_cast<std::uint8_t>(lead), t = static_cast<std::uint8_t>(trail);
        // Keeps the index, not an address, because the same list serves every GBK region: with
        // 32-byte glyphs, index 10 lies at base + 320.
        if (const auto cp = decoder.decode(l, t)) codes.emplace_back(gbk_index(l, t), *cp);
      }
  }
  for (std::size_t r = 0; r < kGbkRegions.size(); ++r) {
    std::vector<Job> jobs;
    jobs.reserve(codes.size());
    for (const auto& [index, cp] : codes)
      jobs.push_back({kGbkRegions[r].base + index * kGbkRegions[r].glyph_bytes(), cp});
    RegionStats s;
    s.chinese = true;
    if (!draw_region(kGbkRegions[r], fonts.gbk[r], jobs, threads, threshold, result.image, s, error)) return std::nullopt;
    result.stats.push_back(s);
  }

  std::map<std::string, bool> seen;
  auto note = [&](const std::vector<FontChoice>& choices) {
    for (const auto& s : choices) {
      const std::string key = s.path + " face " + std::to_string(s.face);
      // The key leaves out the size, so one face used at 28, 42 and 56 pixels is listed once, in
      // order of first use.
      if (!seen[key]) result.inputs.push_back(key);
      seen[key] = true;
    }
  };
  for (const auto& a : fonts.ascii) note(a);
  for (const auto& g : fonts.gbk) note(g);
  return result;
}

GlyphView read_glyph(const std::vector<std::uint8_t>& image, std::uint32_t address, const Region& region) {
  GlyphView g{region.width, region.height, {}};
  const std::uint32_t n = region.glyph_bytes();
  // Written as a subtraction because address + n could wrap around in 32 bits; the first test
  // keeps the difference from going below zero. With 100 bytes, address 90 and n = 32, only 10
  // remain and bytes stays empty.
  if (address <= image.size() && n <= image.size() - address)
    g.bytes.assign(image.begin() + address, image.begin() + address + n);
  return g;
}

}  // namespace fontrom
