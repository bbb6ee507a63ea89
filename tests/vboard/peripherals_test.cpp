// Register semantics of GPIO, TIM3, USART1 and SPI2 through the bus.
#include <gtest/gtest.h>

#include <vector>

#include "context.h"
#include "test_regs.h"
#include "vectors.h"

using namespace test_regs;
using vboard::Board;
using vboard::Pin;
using vboard::Port;

namespace {

// Ports lie 0x400 apart, so port E, which has no constant here, is 0x58020000 + 4 * 0x400 =
// 0x58021000, the literal used in the tests below.
constexpr std::uint32_t GPIOA = 0x58020000, GPIOB = 0x58020400, GPIOC = 0x58020800;
constexpr std::uint32_t TIM3 = 0x40000400, USART1 = 0x40011000, SPI2 = 0x40003800;

// The board is a member, so it exists before the constructor body makes its first register access.
// Tests that need the units gated at the start use a bare Board instead.
struct Powered {
  Board board;
  Powered() {
    program_clock_tree();
    enable_clocks();
  }
};

// ---- GPIO ----------------------------------------------------------------

TEST(Gpio, ResetWordsDifferPerPort) {
  Powered p;
  struct Case {
    std::uint32_t base, moder, ospeedr, pupdr;
  };
  // Two bits per pin: the top byte 0xAB of port A's MODER is 10 10 10 11, so PA15 to PA13 start in
  // alternate function and PA12 is analog. In port B, PB3 and PB4 differ from analog, and PUPDR
  // 0x100 pulls PB4 up.
  for (const Case c : {Case{GPIOA, 0xABFFFFFF, 0x0C000000, 0x64000000}, Case{GPIOB, 0xFFFFFEBF, 0x000000C0, 0x00000100},
                       Case{GPIOC, 0xFFFFFFFF, 0, 0}, Case{0x58021000, 0xFFFFFFFF, 0, 0}}) {
    EXPECT_EQ(r32(c.base + 0x00), c.moder) << std::hex << c.base;
    EXPECT_EQ(r32(c.base + 0x08), c.ospeedr) << std::hex << c.base;
    EXPECT_EQ(r32(c.base + 0x0C), c.pupdr) << std::hex << c.base;
    EXPECT_EQ(r32(c.base + 0x14), 0u);
  }
}

TEST(Gpio, BsrrSetWinsAndIdrFollowsPinsAndPulls) {
  Powered p;
  // Pins reset to analog (11), so PA1's field must be cleared before 01 is put in; or-ing 0x4
  // alone would leave it analog.
  w32(GPIOA + 0x00, (r32(GPIOA) & ~0xCU) | 0x4);  // PA1 output
  w32(GPIOA + 0x18, (1U << 1) | (1U << 17));      // set and reset together: set wins
  EXPECT_TRUE(p.board.pin_level({Port::A, 1}));
  EXPECT_EQ(r32(GPIOA + 0x18), 0u) << "BSRR reads 0";
  w32(GPIOA + 0x18, 1U << 17);
  EXPECT_FALSE(p.board.pin_level({Port::A, 1}));
  // PE3 input with pull-up reads 1 until something drives it low; analog pins read 0.
  w32(0x58021000 + 0x00, r32(0x58021000) & ~(3U << 6));
  w32(0x58021000 + 0x0C, 1U << 6);
  // The mask takes in PE3 and PE4. PE4 is still analog, so 0x08 shows the pull-up on PE3 and the
  // forced 0 on PE4 in one read.
  EXPECT_EQ(r32(0x58021010) & 0x18, 0x08u);
  p.board.drive_input({Port::E, 3}, false);
  EXPECT_EQ(r32(0x58021010) & 0x08, 0u);
  // A 16-bit write to the upper half of BSRR resets pins.
  w32(GPIOA + 0x18, 1U << 1);
  chip::write16(GPIOA + 0x1A, 1U << 1);
  EXPECT_FALSE(p.board.pin_level({Port::A, 1}));
}

TEST(Gpio, ObserversSeeEachWriteOnce) {
  struct Obs : vboard::PortObserver {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> seen;
    void on_port_change(Port, std::uint16_t b, std::uint16_t a, vboard::Ticks) override { seen.push_back({b, a}); }
  } obs;
  Powered p;
  p.board.observe_port(Port::B, &obs);
  w32(GPIOB + 0x00, 0x55555555);       // all outputs (levels stay 0)
  w32(GPIOB + 0x18, 0x0003);           // PB0, PB1 high at one instant
  w32(GPIOB + 0x18, 0x0003);           // no change, no call
  w32(GPIOB + 0x18, 0x00010000);       // PB0 low
  // Three entries: the mode change, the pair of pins rising in a single call, and PB0 falling. The
  // repeated set adds none. In the last entry PB1 alone is left high, so the low two bits read 2.
  ASSERT_EQ(obs.seen.size(), 3u);      // the MODER write lowered PB4 (pull-up before)
  EXPECT_EQ(obs.seen[1].second & 3, 3);
  EXPECT_EQ(obs.seen[2].second & 3, 2);
}

TEST(Gpio, ClockOffIgnoresWritesAndReadsZero) {
  Board board;
  w32(GPIOA + 0x14, 0xFFFF);
  // MODER would read 0xABFFFFFF after reset with the clock on, so the 0 comes from the gate and
  // not from the register.
  EXPECT_EQ(r32(GPIOA + 0x00), 0u);
  w32(RCC_AHB4ENR, 1);
  // Still 0 once the clock is on: the earlier write was dropped, not held back. The two gated
  // accesses share one diagnostic entry.
  EXPECT_EQ(r32(GPIOA + 0x14), 0u);
  EXPECT_EQ(board.diagnostics_summary().size(), 1u);
  // A port in use closes again with its clock, and opens with its state kept.
  w32(GPIOA + 0x14, 0x00F0);
  EXPECT_EQ(r32(GPIOA + 0x14), 0x00F0u);
  w32(RCC_AHB4ENR, 0);
  w32(GPIOA + 0x14, 0xFFFF);
  EXPECT_EQ(r32(GPIOA + 0x14), 0u);
  w32(RCC_AHB4ENR, 1);
  EXPECT_EQ(r32(GPIOA + 0x14), 0x00F0u);
}

// ---- TIM3 ------------------------------------------------------------------

TEST(Timer, UpdateGenerationAndUrs) {
  Powered p;
  struct Case {
    std::uint32_t cr1;
    bool uif;
  };
  // With CR1 = 0 UG raises UIF. Bit 2 (URS) keeps UG from setting the flag, and bit 1 (UDIS)
  // suppresses the update itself. UIF is cleared before each case so that no result carries over.
  for (const Case c : {Case{0x00, true}, Case{0x04, false}, Case{0x02, false}}) {
    w32(TIM3 + 0x10, 0);
    w32(TIM3 + 0x00, c.cr1);
    w32(TIM3 + 0x14, 1);  // UG
    EXPECT_EQ(r32(TIM3 + 0x10) & 1, c.uif ? 1u : 0u) << "CR1 " << c.cr1;
    EXPECT_EQ(r32(TIM3 + 0x14), 0u) << "EGR reads 0";
  }
  w32(TIM3 + 0x00, 0);
  w32(TIM3 + 0x14, 1);
  w32(TIM3 + 0x10, 1);  // writing 1 keeps the flag
  EXPECT_EQ(r32(TIM3 + 0x10) & 1, 1u);
  w32(TIM3 + 0x10, 0);
  EXPECT_EQ(r32(TIM3 + 0x10) & 1, 0u);
}

TEST(Timer, PeriodFromPrescalerAndReloadWithBufferedPrescaler) {
  // Static because the handler is a lambda without captures and can reach no local of the test. It
  // is cleared since it would outlive one run of the test.
  static std::vector<vboard::Ticks> updates;
  updates.clear();
  Powered p;
  std::vector<vboard::Handler> vectors(kVectorHandlers, nullptr);
  // The table starts at exception 1, so IRQ n sits at 16 + n - 1; TIM3's IRQ 29 is entry 44.
  vectors[16 + 29 - 1] = [] {
    updates.push_back(Board::current().now());
    // Zeros clear and ones keep, so this clears UIF alone. The line is level-sensitive: without
    // the clear the handler would be entered again and again.
    w32(TIM3 + 0x10, ~1U);
  };
  p.board.load_vectors(vectors.data(), vectors.size());
  // 200 MHz / (19999 + 1) = 10 kHz, and 4999 + 1 counts of that make the 500 ms period.
  w32(TIM3 + 0x28, 19999);  // PSC: takes effect at the update
  w32(TIM3 + 0x2C, 4999);
  const vboard::Ticks start = p.board.now();
  w32(TIM3 + 0x14, 1);      // UG loads PSC and sets UIF: the first interrupt comes at once
  w32(TIM3 + 0x0C, 1);
  w32(0xE000E400 + 29, 0x10);
  // UIF and UIE are already set, so the first interrupt is taken at this write, before the counter
  // starts. The gap up to the start falls within the 0.01 ms tolerance on the first period.
  w32(0xE000E100, 1U << 29);
  w32(TIM3 + 0x00, 1);
  // Updates come at about 0, 500, 1000, 1500 and 2000 ms, five in all; the extra millisecond keeps
  // the last one inside the window.
  p.board.idle(2 * vboard::kTicksPerSecond + vboard::kTicksPerMs);
  ASSERT_EQ(updates.size(), 5u);
  EXPECT_LT(updates[0] - start, vboard::kTicksPerUs);
  for (std::size_t i = 1; i < updates.size(); ++i)
    EXPECT_NEAR(static_cast<double>(updates[i] - updates[i - 1]) / vboard::kTicksPerMs, 500.0, 0.01);
}

TEST(Timer, CounterStopsWhileArrIsZeroAndCountsAt10kHz) {
  Powered p;
  w32(TIM3 + 0x28, 19999);
  w32(TIM3 + 0x2C, 0);
  // Loads the prescaler, which would otherwise wait for an update that cannot come while the
  // counter is stopped. Later, 10 ms at 10 kHz gives the 100 counts.
  w32(TIM3 + 0x14, 1);
  w32(TIM3 + 0x00, 1);
  p.board.idle(10 * vboard::kTicksPerMs);
  EXPECT_EQ(r32(TIM3 + 0x24), 0u);
  w32(TIM3 + 0x2C, 0xFFFF);
  p.board.idle(10 * vboard::kTicksPerMs);
  EXPECT_NEAR(r32(TIM3 + 0x24), 100.0, 1.0);
}

// ---- USART1 ----------------------------------------------------------------

void usart_on(std::uint32_t cr1_extra = 0) {
  // The divider goes in before UE is set, because BRR is writable only while the USART is off.
  w32(USART1 + 0x0C, 868);
  w32(USART1 + 0x00, 0x0D | cr1_extra);  // UE, RE, TE
}

TEST(Usart, TransmitTimingFollowsTheBaudRate) {
  Powered p;
  usart_on();
  EXPECT_EQ(r32(USART1 + 0x1C) & 0xC0, 0xC0u) << "TXE and TC after enabling";
  const vboard::Ticks t0 = p.board.now();
  w8(USART1 + 0x28, 'H');
  EXPECT_FALSE(r32(USART1 + 0x1C) & 0x40) << "TC drops while the frame is on the line";
  ASSERT_TRUE(poll([] { return r32(USART1 + 0x1C) & 0x40; }));
  // 10 bits at 100 MHz / 868 = 86.8 us.
  EXPECT_NEAR(static_cast<double>(p.board.now() - t0) / vboard::kTicksPerUs, 86.8, 1.2);
  ASSERT_EQ(p.board.console_output().size(), 1u);
  EXPECT_EQ(p.board.console_output()[0], 'H');
}

TEST(Usart, ReceiveOverrunKeepsTheFirstByte) {
  Powered p;
  usart_on();
  const std::uint8_t bytes[] = {'A', 'B', 'C'};
  p.board.console_send(bytes);
  // Three characters need 3 * 86.8 = 260.4 us, so all have arrived by now. Nobody read RDR in
  // between, so 'A' stays there and the later bytes raise ORE.
  p.board.idle(400 * vboard::kTicksPerUs);
  const std::uint32_t isr = r32(USART1 + 0x1C);
  EXPECT_TRUE(isr & (1U << 5)) << "RXNE";
  EXPECT_TRUE(isr & (1U << 3)) << "ORE";
  EXPECT_EQ(r32(USART1 + 0x24), 'A');
  EXPECT_FALSE(r32(USART1 + 0x1C) & (1U << 5)) << "RDR read clears RXNE";
  EXPECT_TRUE(r32(USART1 + 0x1C) & (1U << 3)) << "but not ORE";
  w32(USART1 + 0x20, 1U << 3);
  EXPECT_FALSE(r32(USART1 + 0x1C) & (1U << 3));
}

TEST(Usart, BytesArriveOneCharacterTimeApartThroughTheInterrupt) {
  static std::vector<std::pair<std::uint8_t, vboard::Ticks>> got;
  got.clear();
  Powered p;
  std::vector<vboard::Handler> vectors(kVectorHandlers, nullptr);
  vectors[16 + 37 - 1] = [] {
    const std::uint32_t isr = r32(USART1 + 0x1C);
    // Reading RDR also drops RXNE and with it the interrupt line, so each byte is recorded once.
    if (isr & 0x20) got.push_back({static_cast<std::uint8_t>(r32(USART1 + 0x24)), Board::current().now()});
  };
  p.board.load_vectors(vectors.data(), vectors.size());
  const std::uint8_t bytes[] = {0x41, 0x42, 0x0D, 0x0A};
  p.board.console_send(bytes);  // queued until the receiver is on
  p.board.idle(vboard::kTicksPerMs);
  // IRQ 37 is bit 37 - 32 = 5 of the second enable register.
  w32(0xE000E104, 1U << 5);
  usart_on(1U << 5);  // RXNEIE
  p.board.idle(vboard::kTicksPerMs);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].first, 0x0A);
  EXPECT_NEAR(static_cast<double>(got[1].second - got[0].second) / vboard::kTicksPerUs, 86.8, 0.1);
}

// ---- SPI2 ------------------------------------------------------------------

struct Echo : vboard::SpiDevice {
  // True from the start, so two of these attached together both answer the same byte.
  bool selected = true;
  std::vector<std::uint8_t> in;
  bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, vboard::Ticks) override {
    if (!selected) return false;
    in.push_back(mosi);
    // The complement tells a real answer from an echo of the sent byte and, for the bytes used
    // here, from the 0xFF of an empty bus.
    miso = static_cast<std::uint8_t>(~mosi);
    return true;
  }
};

void spi_setup(std::uint32_t mbr) {
  // Must run with SPE = 0, or the write is ignored. The divider is 2 << mbr: 1 gives 4 and 7 gives
  // 256. The low 7 selects 8-bit frames.
  w32(SPI2 + 0x08, (mbr << 28) | 0x00070007);
  w32(SPI2 + 0x0C, 0x84400000 | (3U << 24));  // AFCNTR, SSM, MASTER, mode 3
  w32(SPI2 + 0x00, 0x1000);                   // SSI
}

std::uint8_t spi_byte(std::uint8_t out) {
  // TSIZE is set before SPE, and EOT comes after that many frames.
  w32(SPI2 + 0x04, 1);
  w32(SPI2 + 0x00, 0x1001);
  // A byte access, because the width decides how many frames are pushed; a word here would queue
  // four.
  w8(SPI2 + 0x20, out);
  w32(SPI2 + 0x00, 0x1201);
  poll([] { return r32(SPI2 + 0x14) & 1; });
  const std::uint8_t in = r8(SPI2 + 0x30);
  poll([] { return r32(SPI2 + 0x14) & 8; });
  w32(SPI2 + 0x18, 0x18);
  // SPE goes off so that the next setup or TSIZE write is accepted, while SSI stays set to avoid a
  // mode fault on the next enable.
  w32(SPI2 + 0x00, 0x1000);
  return in;
}

TEST(Spi, OneByteExchangeWithEotAndTheBitRate) {
  Powered p;
  Echo dev;
  p.board.attach_spi2(&dev);
  spi_setup(1);  // /4 of 200 MHz = 50 MHz
  const vboard::Ticks t0 = p.board.now();
  EXPECT_EQ(spi_byte(0x5A), 0xA5);
  ASSERT_EQ(dev.in.size(), 1u);
  EXPECT_EQ(dev.in[0], 0x5A);
  EXPECT_LT(p.board.now() - t0, 2 * vboard::kTicksPerUs);
  EXPECT_FALSE(r32(SPI2 + 0x00) & (1U << 9)) << "CSTART drops at EOT";
  // At /256 one byte takes 8 bits at 781.25 kHz = 10.24 us.
  spi_setup(7);
  // The steps of spi_byte are spelled out so that the clock is read just before CSTART and again
  // right at EOT.
  w32(SPI2 + 0x04, 1);
  w32(SPI2 + 0x00, 0x1001);
  w8(SPI2 + 0x20, 1);
  const vboard::Ticks t1 = p.board.now();
  w32(SPI2 + 0x00, 0x1201);
  poll([] { return r32(SPI2 + 0x14) & 8; });
  EXPECT_NEAR(static_cast<double>(p.board.now() - t1) / vboard::kTicksPerUs, 10.24, 0.1);
  // The message is evaluated only if the check fails, when the list has an entry, so front() is
  // never called on an empty one.
  EXPECT_TRUE(p.board.diagnostics_summary().empty()) << p.board.diagnostics_summary().front();
}

TEST(Spi, AccessWidthDecidesHowManyFramesMove) {
  Powered p;
  Echo dev;
  p.board.attach_spi2(&dev);
  spi_setup(1);
  w32(SPI2 + 0x04, 4);
  w32(SPI2 + 0x00, 0x1001);
  // The lowest byte goes first. The replies are 0xEE, 0xDD, 0xCC, 0xBB: the byte read takes 0xEE,
  // and the half-word packs the next two as 0xCCDD with the earlier frame low.
  w32(SPI2 + 0x20, 0x44332211);  // a word pushes four frames
  EXPECT_TRUE(r32(SPI2 + 0x14) & 0x10) << "TXTF: all TSIZE frames queued";
  w32(SPI2 + 0x00, 0x1201);
  poll([] { return r32(SPI2 + 0x14) & 8; });
  EXPECT_EQ(dev.in, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(r8(SPI2 + 0x30), 0xEE);  // a byte read pops one frame
  EXPECT_EQ(chip::read16(SPI2 + 0x30), 0xCCDD) << "a half-word read pops two";
}

TEST(Spi, ConfigLockedWhileEnabledAndModeFault) {
  Powered p;
  spi_setup(1);
  w32(SPI2 + 0x00, 0x1001);
  // Would change the divider field from 1 to 7 if it were accepted.
  w32(SPI2 + 0x08, 0x70070007);
  EXPECT_EQ(r32(SPI2 + 0x08) >> 28, 1u) << "CFG1 ignored while SPE = 1";
  w32(SPI2 + 0x00, 0x1000);
  w32(SPI2 + 0x00, 0x0001);  // SSM = 1, SSI = 0 in master mode
  EXPECT_TRUE(r32(SPI2 + 0x14) & (1U << 9)) << "MODF";
  EXPECT_FALSE(r32(SPI2 + 0x00) & 1) << "SPE cleared";
}

// The registers the programs hit most (pin writes through BSRR, SPI2's
// status and data registers) take paths of their own through the bus; with
// their unit's clock off they are ignored and read 0 like any other.
TEST(Bus, HotRegistersHonourTheClockGates) {
  Powered p;
  Echo dev;
  p.board.attach_spi2(&dev);
  w32(GPIOB + 0x00, 0x55555555);
  spi_setup(1);
  w32(SPI2 + 0x04, 1);
  w32(SPI2 + 0x00, 0x1001);
  w32(SPI2 + 0x00, 0x1201);  // enabled and started: a byte written would go out at once
  // 0x1D is binary 11101: bit 1, port B, is cleared while A, C, D and E keep their clocks.
  w32(RCC_AHB4ENR, 0x1D);    // GPIOB off
  w32(RCC_APB1LENR, 1U << 1);  // SPI2 off
  w32(GPIOB + 0x18, 0x0001);
  w8(SPI2 + 0x20, 0x5A);
  EXPECT_EQ(r32(SPI2 + 0x14), 0u);
  EXPECT_EQ(r8(SPI2 + 0x30), 0u);
  // pin_level asks the board and not the bus, so it works with the clock off and adds nothing to
  // the counts below: one write for GPIOB, a write and two reads for SPI2.
  EXPECT_FALSE(p.board.pin_level({Port::B, 0}));
  const auto diagnostics = p.board.diagnostics_summary();
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0], "bus: GPIOB accessed with its clock off (write ignored, read 0) (1x)");
  EXPECT_EQ(diagnostics[1], "bus: SPI2 accessed with its clock off (write ignored, read 0) (3x)");
  enable_clocks();
  p.board.idle(10 * vboard::kTicksPerUs);
  EXPECT_TRUE(dev.in.empty()) << "the byte written while gated never went out";
  EXPECT_EQ(r32(GPIOB + 0x14), 0u);
  w32(GPIOB + 0x18, 0x0001);  // and with the clocks back, the same accesses work
  EXPECT_TRUE(p.board.pin_level({Port::B, 0}));
  // The transfer started before the gating is still waiting for its one frame, so this byte goes
  // out without another CSTART.
  w8(SPI2 + 0x20, 0x5A);
  poll([] { return r32(SPI2 + 0x14) & 1; });
  EXPECT_EQ(r8(SPI2 + 0x30), 0xA5);
}

TEST(Spi, NoDeviceReadsFFAndTwoDevicesAreReported) {
  Powered p;
  spi_setup(1);
  EXPECT_EQ(spi_byte(0x12), 0xFF);
  Echo a, b;
  p.board.attach_spi2(&a);
  p.board.attach_spi2(&b);
  spi_byte(0x34);
  // One entry in all: the earlier exchange with no device attached read 0xFF and was not reported.
  ASSERT_EQ(p.board.diagnostics_summary().size(), 1u);
  EXPECT_NE(p.board.diagnostics_summary()[0].find("two devices"), std::string::npos);
}

}  // namespace
