// The font ROM on the virtual board: the driver over the real SPI2 model,
// the module's bus and the ROM device with the generated image, seen in the
// frame trace.
#include <gtest/gtest.h>

#include <vector>

#include "GBK_LibDrive.h"
#include "board_fixture.h"
#include "text_pattern.h"

namespace board_test {
namespace {

// Copies the bytes, so the result can be compared with a driver buffer. There is no bounds check:
// at + n must not exceed the image size.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& image, std::uint32_t at, std::size_t n) {
  return {image.begin() + at, image.begin() + at + static_cast<long>(n)};
}

class RomOnBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    colour.bring_up();
    // Taking the lines also empties the trace, so each test sees just the frames it causes itself.
    colour.outputs.take_lines();  // the bring-up: dummy byte and panel start-up
    ignored_at_start_ = colour.rom->ignored_commands();
  }
  ColourBoard colour;
  std::uint64_t ignored_at_start_ = 0;
};

TEST_F(RomOnBoard, AReadIsOneRomFrameCommandAddressThenFFAndTheImageComesBack) {
  std::uint8_t buffer[32];
  FontLib_Read(buffer, 0x11DD00, 32);
  const auto lines = colour.outputs.take_lines();
  ASSERT_EQ(lines.size(), 1u);
  // 36 bytes go out: the command, three address bytes and 32 of FF that clock the data in. As many
  // come back, and the first four carry no data.
  EXPECT_TRUE(text_pattern::matches(lines[0].text, "[0-9]+ rom R 03 11 dd 00( ff){32} >( ff){4}( [0-9a-f]{2}){32}"))
      << lines[0].text;
  EXPECT_EQ(lines[0].received, [&] {
    std::vector<std::uint8_t> r(4, 0xFF);
    const auto data = slice(colour.image(), 0x11DD00, 32);
    r.insert(r.end(), data.begin(), data.end());
    return r;
  }());
  // The caller's buffer gets the 32 data bytes without the four received ahead of them.
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 32), slice(colour.image(), 0x11DD00, 32));
  EXPECT_FALSE(colour.board.pin_level({vboard::Port::B, 12})) << "PB12 low after the read";
}

TEST_F(RomOnBoard, GlyphsOfEachSizeComeFromTheirAddressInTheImage) {
  struct Case {
    const char* code;
    bool chinese;
    std::uint8_t size;
    std::uint16_t bytes;
    std::uint32_t address;
  };
  // The byte counts fit one bit per pixel: size * size / 8 for the Chinese code (16 gives 32, 32
  // gives 128) and half that for ASCII (16 gives 16, 64 gives 256).
  const Case cases[] = {
      {"\xD6\xD0", true, 16, 32, 0x19D1A0},
      {"\xD6\xD0", true, 32, 128, 0x57D280},
      {"A", false, 16, 16, 0x080C10},
      {"A", false, 64, 256, 0x08D300},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> glyph(c.bytes);
    const auto* code = reinterpret_cast<const std::uint8_t*>(c.code);
    if (c.chinese) {
      GBK_Lib_GetHz(code, glyph.data(), c.size, c.bytes);
    } else {
      GBK_GetASC_Point(code, glyph.data(), c.size, c.bytes);
    }
    EXPECT_EQ(glyph, slice(colour.image(), c.address, c.bytes)) << c.code << " at " << int(c.size);
    // The buffer starts as zeros, so a blank stretch of the image would match even if nothing had
    // been read.
    EXPECT_NE(glyph, std::vector<std::uint8_t>(c.bytes, 0)) << "the image draws " << c.code;
  }
}

TEST_F(RomOnBoard, TheWholeFontScreenKeepsPanelFramesAndRomReadsApart) {
  GBK_Lib_Init();
  GBK_LibFont_Test();
  const auto lines = colour.outputs.take_lines();
  for (const std::string& d : colour.board.diagnostics_summary()) {
    // Matches on the wording of the diagnostic: if that text changes, this check passes without
    // testing anything.
    EXPECT_EQ(d.find("two devices"), std::string::npos) << d;
  }
  std::size_t rom_lines = 0;
  std::uint64_t last_end = 0;
  for (std::size_t i = 0; i < lines.size(); i++) {
    const TraceLine& l = lines[i];
    // A 36-byte frame, for example, holds the link for at least 35 * 160 = 5600 ns after its
    // start. Frames of every link are checked, in trace order.
    ASSERT_GE(l.t_ns, last_end) << "line " << i << " starts inside the frame before it: " << l.text;
    // A byte at 50 MHz takes 160 ns; the next frame cannot start before this one's last byte.
    last_end = l.t_ns + (l.sent.size() - 1) * 160;
    if (l.link != "rom") continue;
    rom_lines++;
    // Must come before the look at sent[0], which needs a byte to be there.
    ASSERT_GE(l.sent.size(), 4u) << l.text;
    ASSERT_EQ(l.sent[0], 0x03) << "a ROM frame that is not a whole read: " << l.text;
    ASSERT_EQ(l.received.size(), l.sent.size());
  }
  EXPECT_EQ(rom_lines, colour.rom->reads());
  // Keeps the checks in the loop from passing on a trace with hardly any ROM frames.
  EXPECT_GT(rom_lines, 100u);
  EXPECT_EQ(colour.rom->ignored_commands(), ignored_at_start_) << "only the dummy byte of the bus set-up";
  EXPECT_EQ(colour.rom->reads_past_image(), 0u);
}

}  // namespace
}  // namespace board_test
