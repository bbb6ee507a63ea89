// The font ROM device on its own: hand-made select edges and exchanges
// against a small image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "font_rom.h"

namespace {

using vboard::FontRom;
using vboard::Pin;
using vboard::Port;
using vboard::Ticks;

// Just enough board for one device: port B levels and its observer.
class FakeBoard : public vboard::BoardIo {
 public:
  Ticks now() const override { return t_; }
  bool pin_level(Pin p) const override { return p.port == Port::B && (port_b_ & p.mask()) != 0; }
  void drive_input(Pin, bool) override {}
  void observe_port(Port port, vboard::PortObserver* o) override {
    if (port == Port::B) observer_ = o;
  }
  void attach_spi2(vboard::SpiDevice*) override {}
  void diagnostic(std::string_view, std::string_view) override {}

  void set_pb12(bool high) {
    const std::uint16_t before = port_b_;
    port_b_ = high ? (port_b_ | 0x1000) : (port_b_ & ~0x1000);
    if (observer_ && before != port_b_) observer_->on_port_change(Port::B, before, port_b_, ++t_);
  }
  // Another pin of the port changing must not disturb a read.
  void toggle_pb1() {
    const std::uint16_t before = port_b_;
    port_b_ ^= 0x0002;
    if (observer_) observer_->on_port_change(Port::B, before, port_b_, ++t_);
  }

 private:
  std::uint16_t port_b_ = 0;
  vboard::PortObserver* observer_ = nullptr;
  Ticks t_ = 0;
};

struct Exchange {
  bool taken;
  std::uint8_t miso;
};

std::vector<Exchange> exchange(FontRom& rom, const std::vector<std::uint8_t>& mosi) {
  std::vector<Exchange> out;
  for (std::uint8_t b : mosi) {
    std::uint8_t miso = 0x5A;  // whatever was on the line before
    const bool taken = rom.spi_exchange(b, miso, 0);
    out.push_back({taken, taken ? miso : std::uint8_t{0x5A}});
  }
  return out;
}

std::vector<std::uint8_t> received(const std::vector<Exchange>& ex) {
  std::vector<std::uint8_t> out;
  for (const Exchange& e : ex) out.push_back(e.miso);
  return out;
}

// 300 bytes: byte n holds n's low eight bits, so a misplaced address shows.
std::vector<std::uint8_t> small_image() {
  std::vector<std::uint8_t> image(300);
  for (std::size_t i = 0; i < image.size(); i++) image[i] = static_cast<std::uint8_t>(i ^ 0xA5);
  return image;
}

TEST(FontRomDevice, ReadReturnsConsecutiveBytesFromTheAddressUntilDeselected) {
  FakeBoard board;
  FontRom rom(board, small_image());
  board.set_pb12(true);
  const auto ex = exchange(rom, {0x03, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF});
  for (const Exchange& e : ex) EXPECT_TRUE(e.taken);
  EXPECT_EQ(received(ex), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFE ^ 0xA5, 0xFF ^ 0xA5,
                                                      0x00 ^ 0xA5, 0x01 ^ 0xA5}))
      << "the data line floats high during command and address; the address crosses byte 0xFF";
  board.toggle_pb1();
  EXPECT_EQ(received(exchange(rom, {0xFF})), (std::vector<std::uint8_t>{0x02 ^ 0xA5})) << "PB1 is not the select line";

  board.set_pb12(false);
  EXPECT_FALSE(exchange(rom, {0xFF})[0].taken) << "the panel's time: the ROM stays off the bus";

  // The next select starts a new command: the old address is forgotten.
  board.set_pb12(true);
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x00, 0x10, 0x00})).back(), 0x10 ^ 0xA5);
  EXPECT_EQ(rom.reads(), 2u);
  EXPECT_EQ(rom.bytes_served(), 6u);
}

TEST(FontRomDevice, OtherCommandsAreIgnoredUntilTheNextSelect) {
  FakeBoard board;
  FontRom rom(board, small_image());
  for (std::uint8_t command : {std::uint8_t{0xFF}, std::uint8_t{0x0B}, std::uint8_t{0x9F}}) {
    board.set_pb12(true);
    const auto ex = exchange(rom, {command, 0x00, 0x00, 0x05, 0xFF, 0xFF});
    EXPECT_EQ(received(ex), std::vector<std::uint8_t>(6, 0xFF)) << std::hex << int(command);
    board.set_pb12(false);
  }
  EXPECT_EQ(rom.ignored_commands(), 3u);
  EXPECT_EQ(rom.bytes_served(), 0u);
}

TEST(FontRomDevice, PastTheImageReadsFFAndTheAddressWrapsAt24Bits) {
  FakeBoard board;
  FontRom rom(board, small_image());
  board.set_pb12(true);
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x01, 0x2B, 0xFF, 0xFF})),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(299 ^ 0xA5), 0xFF}));
  EXPECT_EQ(rom.reads_past_image(), 1u);
  board.set_pb12(false);
  board.set_pb12(true);
  EXPECT_EQ(received(exchange(rom, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})).back(), 0x00 ^ 0xA5);
}

TEST(FontRomDevice, SelectedAtConstructionWhenPB12IsAlreadyHigh) {
  FakeBoard board;
  board.set_pb12(true);
  FontRom rom(board, small_image());
  EXPECT_TRUE(rom.selected());
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x00, 0x07, 0xFF})).back(), 0x07 ^ 0xA5);
}

// The image file read a block at a time answers as the whole image does,
// across block edges; what the file stops giving (cut short after it was
// opened) reads FFh and is counted.
TEST(FontRomDevice, AnImageFileReadAsReachedIsTheImage) {
  std::vector<std::uint8_t> bytes(3 * 4096 + 100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  const auto path = std::filesystem::temp_directory_path() /
                    ("fontrom_lazy_image-" + std::to_string(::getpid()) + ".bin");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  FakeBoard board;
  board.set_pb12(true);
  FontRom rom(board, vboard::FontRomImage::open_file(path.string()));
  // 4,094 .. 4,097 across the first block edge, then the short last block.
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x0F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF})),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, bytes[4094], bytes[4095], bytes[4096], bytes[4097]}));
  board.set_pb12(false);
  board.set_pb12(true);
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x30, 0x62, 0xFF, 0xFF, 0xFF})).back(), 0xFF);  // past the end
  EXPECT_EQ(rom.reads_past_image(), 1u);
  // Cut to 8,192 + 10 bytes: the third block gives its first ten bytes only.
  std::filesystem::resize_file(path, 2 * 4096 + 10);
  board.set_pb12(false);
  board.set_pb12(true);
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x20, 0x09, 0xFF, 0xFF})).back(), 0xFF);
  EXPECT_EQ(rom.unreadable_bytes(), 4096u - 10u);
  board.set_pb12(false);
  board.set_pb12(true);
  EXPECT_EQ(received(exchange(rom, {0x03, 0x00, 0x20, 0x09, 0xFF})).back(), bytes[0x2009]);
  std::filesystem::remove(path);
  EXPECT_THROW(vboard::FontRomImage::open_file(path.string()), std::runtime_error);
}

TEST(FontRomDevice, AMissingOrEmptyImageFailsLoudlyNamingTheFile) {
  EXPECT_THROW(FontRom::load_image(""), std::runtime_error);
  try {
    FontRom::load_image("/nonexistent/fontrom.bin");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/fontrom.bin"), std::string::npos) << e.what();
  }
  const auto empty = std::filesystem::temp_directory_path() /
                     ("fontrom_empty_image-" + std::to_string(::getpid()) + ".bin");
  std::ofstream(empty).close();
  EXPECT_THROW(FontRom::load_image(empty.string()), std::runtime_error);
  std::filesystem::remove(empty);
}

}  // namespace
