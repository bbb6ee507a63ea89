// The font ROM: address formulas and the image generated at build time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gbk.h"
#include "layout.h"
#include "raster.h"
#include "rom_image.h"
#include "rom_layout.h"

// 1: only the image made again single-threaded (the optimised build's
// fonts_rom_regeneration_test: under the sanitizers it takes seconds, and
// the build has just made the image with the same code there); 0: the others.
#ifndef FONTS_ROM_REGENERATION
#define FONTS_ROM_REGENERATION 0
#endif

namespace {

using namespace fontrom;

#if !FONTS_ROM_REGENERATION
struct IndexCase {
  std::uint8_t lead, trail;
  std::uint32_t index;
};

TEST(FontsRomAddress, GbkIndex) {
  const IndexCase cases[] = {
      {0x81, 0x40, 0},   {0x81, 0x7E, 62},  {0x81, 0x7F, 62},  // 0x7F falls on 0x7E's place
      {0x81, 0x80, 63},  {0x81, 0xFE, 189}, {0x82, 0x40, 190},
      {0xD6, 0xD0, 16293}, {0xFE, 0xFE, 23939},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gbk_index(c.lead, c.trail), c.index) << std::hex << int(c.lead) << " " << int(c.trail);
}

TEST(FontsRomAddress, GlyphAddresses) {
  EXPECT_EQ(gbk_address(0xD6, 0xD0, 16), 0x19D1A0u);  // 中
  EXPECT_EQ(gbk_address(0xD6, 0xD0, 32), 0x57D280u);
  EXPECT_EQ(gbk_address(0x81, 0x40, 12), 0x091400u);
  EXPECT_EQ(gbk_address(0xFE, 0xFE, 32), kImageSize - 128) << "the last glyph ends the image";
  EXPECT_EQ(ascii_address('A', 16), 0x080C10u);
  EXPECT_EQ(ascii_address('A', 64), 0x08D300u);
  EXPECT_EQ(ascii_address(0x80, 64), 0x089200u + 0x80 * 256);
  // Codes outside the GBK space and sizes the ROM lacks have no address.
  for (auto [lead, trail] : {std::pair<std::uint8_t, std::uint8_t>{0x80, 0x40}, {0x81, 0x3F}, {0xFF, 0x40}, {0x81, 0xFF}})
    EXPECT_EQ(gbk_address(lead, trail, 16), std::nullopt) << std::hex << int(lead) << " " << int(trail);
  EXPECT_EQ(gbk_address(0xD6, 0xD0, 48), std::nullopt);
  EXPECT_EQ(ascii_address('A', 20), std::nullopt);
}

#endif

class FontsRomImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(FONTROM_IMAGE, std::ios::binary);
    image_ = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static bool blank(std::uint32_t addr, const Region& r) {
    const auto g = read_glyph(image_, addr, r);
    return std::all_of(g.bytes.begin(), g.bytes.end(), [](std::uint8_t b) { return b == 0; });
  }
  static std::vector<std::uint8_t> image_;
};
std::vector<std::uint8_t> FontsRomImage::image_;

#if !FONTS_ROM_REGENERATION

TEST_F(FontsRomImage, SizeAndIdentificationTexts) {
  ASSERT_EQ(image_.size(), kImageSize);
  const IdTexts texts;
  auto text_at = [&](std::uint32_t addr, std::uint32_t n) {
    std::string s(reinterpret_cast<const char*>(image_.data() + addr), n);
    return s.substr(0, s.find('\0'));
  };
  EXPECT_EQ(text_at(kIdNameAddr, kIdNameRead), tools::utf8_to_gbk(texts.name));
  EXPECT_EQ(image_[kIdNameAddr + kIdNameRead - 1], 0) << "the name ends within the bytes read";
  EXPECT_EQ(text_at(kIdCharsetAddr, kIdCharsetRead), tools::utf8_to_gbk(texts.charset));
  EXPECT_EQ(text_at(kIdVersionAddr, kIdVersionRead), tools::utf8_to_gbk(texts.version));
}

TEST_F(FontsRomImage, GlyphsWhereTheReaderLooks) {
  ASSERT_EQ(image_.size(), kImageSize);
  for (const auto& r : kGbkRegions) EXPECT_FALSE(blank(*gbk_address(0xD6, 0xD0, r.height), r)) << "中 " << r.height;
  for (const auto& r : kAsciiRegions) {
    EXPECT_FALSE(blank(*ascii_address('A', r.height), r)) << "A " << r.height;
    EXPECT_TRUE(blank(*ascii_address(' ', r.height), r));
    EXPECT_TRUE(blank(*ascii_address(0x01, r.height), r)) << "control codes have no glyph";
    EXPECT_TRUE(blank(*ascii_address(0x80, r.height), r));
  }
  // Column by column, bit 7 up: 中's vertical stroke is one nearly full
  // middle column, i.e. its two bytes almost all ones.
  const auto g = read_glyph(image_, *gbk_address(0xD6, 0xD0, 16), kGbkRegions[1]);
  const auto zhong = fontconv::unpack(g.bytes.data(), 16, 16, fontconv::Layout::columns);
  int best = 0;
  for (int x = 5; x <= 10; ++x) {
    int n = 0;
    for (int y = 0; y < 16; ++y) n += zhong.get(x, y);
    best = std::max(best, n);
  }
  EXPECT_GE(best, 14);
}

// Every code that maps to a character is drawn in all four sizes, except
// the spaces; codes that map to nothing stay blank.
TEST_F(FontsRomImage, EveryMappedCodeDrawnUnmappedBlank) {
  ASSERT_EQ(image_.size(), kImageSize);
  tools::GbkDecoder decoder;
  int mapped = 0, unmapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const auto l = static_cast<std::uint8_t>(lead), t = static_cast<std::uint8_t>(trail);
      const auto cp = decoder.decode(l, t);
      (cp ? mapped : unmapped)++;
      for (const auto& r : kGbkRegions) {
        const bool is_blank = blank(*gbk_address(l, t, r.height), r);
        if (!cp || fontconv::blank_by_design(*cp)) {
          ASSERT_TRUE(is_blank) << std::hex << lead << " " << trail << " size " << std::dec << r.height;
        } else {
          ASSERT_FALSE(is_blank) << std::hex << lead << " " << trail << " U+" << int(*cp) << " size " << std::dec << r.height;
        }
      }
    }
  EXPECT_GT(mapped, 21000);
  EXPECT_GT(unmapped, 1000);
}

#else
// The same fonts give the same bytes, whatever the number of threads.
TEST_F(FontsRomImage, GenerationIsDeterministic) {
  std::ifstream args_in(FONTROM_ARGS_FILE);
  std::string cmd = std::string("'") + FONTROM_TOOL + "' --threads 1";
  for (std::string line; std::getline(args_in, line);)
    if (!line.empty()) cmd += " '" + line + "'";
  const std::string out = ::testing::TempDir() + "fontrom_again-" + std::to_string(::getpid()) + ".bin";
  cmd += " --out '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> again(std::istreambuf_iterator<char>(in), {});
  std::remove(out.c_str());
  EXPECT_TRUE(again == image_) << "a single-threaded build differs from the build's image";
}

#endif

#if !FONTS_ROM_REGENERATION
TEST(FontsRomBuild, RefusesIdentificationTextsThatDoNotFit) {
  IdTexts texts;
  texts.version = "版本号1.00";  // 10 bytes, 8 are read
  std::string err;
  RomFonts none;  // never reached: the texts are checked first
  EXPECT_FALSE(build_image(none, texts, 1, &err));
  EXPECT_NE(err.find("longer"), std::string::npos) << err;
}

#endif

}  // namespace
