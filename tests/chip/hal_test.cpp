// The HAL-like operations at register level, on the virtual board.
#include <gtest/gtest.h>

#include <vector>

#include "hal.h"
#include "port_log.h"
#include "sys.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

// The SPI hook of a driver: clock only (pins do not matter to the exchange).
extern "C" void HAL_SPI_MspInit(SPI_HandleTypeDef*) { RCC_EnableAPB1L(RCC_APB1LENR_SPI2EN); }

namespace {

using namespace chip::reg;
using testing_board::PortLog;

class Hal : public ::testing::Test {
 protected:
  Hal() {
    board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
    SystemCoreClock = 64'000'000;  // as after reset; an earlier test may have raised it
    HAL_Init();
  }
  std::uint32_t peek(chip::Addr a) const { return board.peek32(static_cast<std::uint32_t>(a)); }
  vboard::Board board;
};

TEST_F(Hal, GpioInitWritesEachFieldOfEachPin) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  struct Case {
    const char* what;
    GPIO_InitTypeDef init;
    std::uint32_t moder, otyper, ospeedr, pupdr, afrl, afrh;  // expected field values of the pin
  } cases[] = {
      {"push-pull output", {GPIO_PIN_0, GPIO_MODE_OUTPUT_PP, GPIO_PULLUP, GPIO_SPEED_FREQ_VERY_HIGH, 0}, 1, 0, 3, 1, 0, 0},
      {"open-drain output", {GPIO_PIN_6, GPIO_MODE_OUTPUT_OD, GPIO_NOPULL, GPIO_SPEED_FREQ_MEDIUM, 0}, 1, 1, 1, 0, 0, 0},
      {"input with pull-down", {GPIO_PIN_7, GPIO_MODE_INPUT, GPIO_PULLDOWN, GPIO_SPEED_FREQ_LOW, 0}, 0, 0, 0, 2, 0, 0},
      {"alternate function, low half", {GPIO_PIN_5, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH, 7}, 2, 0, 2, 0, 7, 0},
      {"alternate function, high half", {GPIO_PIN_13, GPIO_MODE_AF_PP, GPIO_PULLUP, GPIO_SPEED_FREQ_VERY_HIGH, 5}, 2, 0, 3, 1, 0, 5},
  };
  for (auto& c : cases) {
    HAL_GPIO_Init(GPIOB, &c.init);
    const unsigned pin = static_cast<unsigned>(__builtin_ctz(c.init.Pin));
    EXPECT_EQ((peek(GPIOB_MODER) >> (2 * pin)) & 3, c.moder) << c.what;
    EXPECT_EQ((peek(GPIOB_OTYPER) >> pin) & 1, c.otyper) << c.what;
    EXPECT_EQ((peek(GPIOB_OSPEEDR) >> (2 * pin)) & 3, c.ospeedr) << c.what;
    EXPECT_EQ((peek(GPIOB_PUPDR) >> (2 * pin)) & 3, c.pupdr) << c.what;
    const std::uint32_t af = pin < 8 ? (peek(GPIOB_AFRL) >> (4 * pin)) & 0xF : (peek(GPIOB_AFRH) >> (4 * (pin - 8))) & 0xF;
    EXPECT_EQ(af, pin < 8 ? c.afrl : c.afrh) << c.what;
  }
  // Neighbours keep their set-up: PB3/PB4 are the debug pins in AF mode after reset.
  EXPECT_EQ((peek(GPIOB_MODER) >> 6) & 0xF, 0xAU);
}

TEST_F(Hal, WriteAndToggleMoveThePinsInOneInstant) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOAEN);
  GPIO_InitTypeDef out{GPIO_PIN_1 | GPIO_PIN_2, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW, 0};
  HAL_GPIO_Init(GPIOA, &out);
  PortLog log;
  board.observe_port(vboard::Port::A, &log);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_1, GPIO_PIN_SET);
  HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_1 | GPIO_PIN_2);  // PA1 high -> low, PA2 low -> high
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_2, GPIO_PIN_RESET);
  ASSERT_EQ(log.changes.size(), 3U);
  EXPECT_EQ(log.changes[0].after & 0x6, 0x2);
  EXPECT_EQ(log.changes[1].after & 0x6, 0x4) << "both pins in one write";
  EXPECT_EQ(log.changes[2].after & 0x6, 0x0);
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_2), GPIO_PIN_RESET);
}

TEST_F(Hal, PrioritiesSitInTheTopFourBitsWithoutSubPriority) {
  struct Case {
    IRQn_Type irq;
    std::uint32_t pre, sub;
    chip::Addr byte;
    std::uint8_t value;
  } cases[] = {
      {USART1_IRQn, 3, 3, NVIC_IPR0 + 37, 0x30},
      {TIM3_IRQn, 1, 3, NVIC_IPR0 + 29, 0x10},
      {SPI2_IRQn, 15, 0, NVIC_IPR0 + 36, 0xF0},
      {SysTick_IRQn, 15, 0, SCB_SHPR3 + 3, 0xF0},
      {PendSV_IRQn, 7, 0, SCB_SHPR3 + 2, 0x70},
  };
  for (const auto& c : cases) {
    HAL_NVIC_SetPriority(c.irq, c.pre, c.sub);
    const chip::Addr word = c.byte & ~chip::Addr{3};
    EXPECT_EQ((peek(word) >> (8 * (c.byte & 3))) & 0xFF, c.value) << c.irq;
  }
  HAL_NVIC_EnableIRQ(USART1_IRQn);
  HAL_NVIC_EnableIRQ(TIM3_IRQn);
  EXPECT_EQ(peek(NVIC_ISER0) & (1U << 29), 1U << 29);
  EXPECT_EQ(peek(NVIC_ISER0 + 4) & (1U << 5), 1U << 5);
  HAL_NVIC_DisableIRQ(USART1_IRQn);
  EXPECT_EQ(peek(NVIC_ISER0 + 4) & (1U << 5), 0U);
}

TEST_F(Hal, SystemResetCarriesTheKeyAndNeverReturns) {
  EXPECT_THROW(NVIC_SystemReset(), vboard::ResetRequested);
  EXPECT_TRUE(board.reset_requested());
  EXPECT_TRUE(board.diagnostics_summary().empty());
}

TEST_F(Hal, CachesAreInvalidatedThenEnabled) {
  SCB_EnableICache();
  SCB_EnableDCache();
  EXPECT_EQ(peek(SCB_CCR) & (SCB_CCR_IC | SCB_CCR_DC), SCB_CCR_IC | SCB_CCR_DC);
  // The model reports a cache enabled over lines that were not invalidated.
  EXPECT_TRUE(board.diagnostics_summary().empty());
}

// A device on SPI2 that answers each byte with its complement.
class Complement : public vboard::SpiDevice {
 public:
  bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, vboard::Ticks) override {
    seen.push_back(mosi);
    miso = static_cast<std::uint8_t>(~mosi);
    return true;
  }
  std::vector<std::uint8_t> seen;
};

// SPI2 as the colour module drives it: master, clock idle high and data on
// the rising edge, software select, a quarter of the kernel clock.
SPI_HandleTypeDef master_mode3() {
  SPI_HandleTypeDef spi{};
  spi.Instance = SPI2;
  spi.Init.Mode = SPI_MODE_MASTER;
  spi.Init.DataSize = SPI_DATASIZE_8BIT;
  spi.Init.CLKPolarity = SPI_POLARITY_HIGH;
  spi.Init.CLKPhase = SPI_PHASE_2EDGE;
  spi.Init.NSS = SPI_NSS_SOFT;
  spi.Init.BaudRatePrescaler = SPI_BAUDRATEPRESCALER_4;
  spi.Init.MasterKeepIOState = SPI_MASTER_KEEP_IO_STATE_ENABLE;
  return spi;
}

TEST_F(Hal, SpiExchangesBytesFullDuplex) {
  // The kernel clock is PLL1 Q: the programs' clock tree gives 200 MHz.
  Stm32_Clock_Init(160, 5, 2, 4);

  Complement device;
  board.attach_spi2(&device);
  SPI_HandleTypeDef spi = master_mode3();
  ASSERT_EQ(HAL_SPI_Init(&spi), HAL_OK);
  EXPECT_EQ(peek(SPI2_CFG1), 0x10070007U);
  EXPECT_EQ(peek(SPI2_CFG2), 0x87400000U);
  EXPECT_EQ(peek(SPI2_CR1), SPI_CR1_SSI);

  std::uint8_t tx[3] = {0x2A, 0x00, 0xEF};
  std::uint8_t rx[3] = {};
  ASSERT_EQ(HAL_SPI_TransmitReceive(&spi, tx, rx, 1, 1000), HAL_OK)
      << std::hex << peek(SPI2_SR) << " " << (board.diagnostics_summary().empty() ? "" : board.diagnostics_summary().front());
  ASSERT_EQ(HAL_SPI_TransmitReceive(&spi, tx + 1, rx + 1, 2, 1000), HAL_OK);
  EXPECT_EQ(device.seen, (std::vector<std::uint8_t>{0x2A, 0x00, 0xEF}));
  EXPECT_EQ(rx[0], 0xD5);
  EXPECT_EQ(rx[1], 0xFF);
  EXPECT_EQ(rx[2], 0x10);
  // The endless transfer stays open for the next exchange: enabled, started,
  // no size, nothing left in the FIFOs.
  EXPECT_EQ(peek(SPI2_CR1) & (SPI_CR1_SPE | SPI_CR1_CSTART), SPI_CR1_SPE | SPI_CR1_CSTART);
  EXPECT_EQ(peek(SPI2_CR2) & SPI_CR2_TSIZE, 0U);
  EXPECT_EQ(peek(SPI2_SR) & (SPI_SR_RXP | SPI_SR_EOT), 0U);
  EXPECT_EQ(spi.State, HAL_SPI_STATE_READY);
  EXPECT_TRUE(board.diagnostics_summary().empty()) << board.diagnostics_summary().front();

  std::uint8_t none = 0;
  EXPECT_EQ(HAL_SPI_TransmitReceive(&spi, &none, &none, 0, 1000), HAL_ERROR);

  // A bit-rate change ends the transfer and leaves the unit enabled but not
  // started (as the bus set-up does before its first exchange): the next
  // exchange starts a new one and goes out at once instead of waiting out the
  // time-out.
  chip::clear_bits(SPI2_CR1, SPI_CR1_SPE);
  chip::set_bits(SPI2_CR1, SPI_CR1_SPE);
  const vboard::Ticks before = board.now();
  ASSERT_EQ(HAL_SPI_TransmitReceive(&spi, tx, rx, 1, 1000), HAL_OK);
  EXPECT_LT(board.now() - before, vboard::kTicksPerMs);
  EXPECT_EQ(device.seen.back(), 0x2A);
  EXPECT_TRUE(board.diagnostics_summary().empty()) << board.diagnostics_summary().front();
}

// What a device and an observer of port B saw of a run of frames, and
// where the board's clock and access count ended.
struct FrameRun {
  struct Byte {
    std::uint8_t mosi;
    vboard::Ticks t;
    friend bool operator==(const Byte&, const Byte&) = default;
  };
  std::vector<Byte> bytes;
  std::vector<std::uint16_t> levels;
  std::vector<vboard::Ticks> changed_at;
  vboard::Ticks end = 0;
  std::uint64_t accesses = 0;
  std::uint32_t ticks = 0;
  std::vector<vboard::Ticks> events_at;  // when the events the observers set came due
};

// An event on the board set from inside a frame, as an observer might:
// due at once, so that the frame's next step has to see it first.
void set_event(vboard::Board& board, FrameRun& run, vboard::Ticks t) {
  board.schedule(t + 1, [&board, &run] { run.events_at.push_back(board.now()); });
}

// Takes a frame's bytes whole (the base's run hands them to spi_exchange)
// if `runs`, else one by one, and then sets an event after every eleventh
// byte (a device taking runs may not).
class ByteLog : public vboard::SpiDevice {
 public:
  ByteLog(vboard::Board& board, FrameRun& run, bool runs) : board_(board), run_(run), runs_(runs) {}
  bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, vboard::Ticks t) override {
    run_.bytes.push_back({mosi, t});
    miso = 0xFF;
    if (!runs_ && run_.bytes.size() % 11 == 0) set_event(board_, run_, t);
    return true;
  }
  bool takes_spi_runs() const override { return runs_; }

 private:
  vboard::Board& board_;
  FrameRun& run_;
  bool runs_;
};

// Takes whole frames, pins and bytes: the only observer of port B, it logs
// the port's changes as PortLog does and counts the frames that came in
// one call. It sets no event (a device taking frames may not).
class FrameLog : public vboard::SpiDevice, public testing_board::PortLog {
 public:
  explicit FrameLog(FrameRun& run) : run_(run) {}
  bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, vboard::Ticks t) override {
    run_.bytes.push_back({mosi, t});
    miso = 0xFF;
    return true;
  }
  bool takes_spi_runs() const override { return true; }
  vboard::PortObserver* frame_observer() override { return this; }
  void spi_write_frame(const vboard::SpiFramePins& pins, std::uint16_t watched, const std::uint8_t* mosi,
                       const vboard::Ticks* times, unsigned count) override {
    ++whole;
    SpiDevice::spi_write_frame(pins, watched, mosi, times, count);
  }
  unsigned whole = 0;

 private:
  FrameRun& run_;
};

// Sets an event at every seventh select of the device.
class SelectEvents : public vboard::PortObserver {
 public:
  SelectEvents(vboard::Board& board, FrameRun& run) : board_(board), run_(run) {}
  void on_port_change(vboard::Port, std::uint16_t before, std::uint16_t after, vboard::Ticks t) override {
    if ((before & ~after & GPIO_PIN_12) && ++selects_ % 7 == 0) set_event(board_, run_, t);
  }

 private:
  vboard::Board& board_;
  FrameRun& run_;
  unsigned selects_ = 0;
};

// Frames of one to five bytes, command and data, on a fresh board: each as
// one chip::spi_write_frame, or as the pin writes and exchanges it stands
// for. Long enough for the 1 ms SysTick interrupt to come several times,
// inside frames as well as between them, and with events set from inside
// frames by the port's observer and the device.
// A device that takes whole frames is the port's only observer and sets no
// events: only the interrupt comes inside its frames.
enum class Taker { Bytes, Runs, Frames };
FrameRun run_frames(bool as_frames, Taker taker) {
  FrameRun run;
  vboard::Board board;
  board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
  SystemCoreClock = 64'000'000;
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  ByteLog device(board, run, taker == Taker::Runs);
  FrameLog frame_device(run);
  PortLog own_pins;
  PortLog& pins = taker == Taker::Frames ? frame_device : own_pins;
  SelectEvents selects(board, run);
  if (taker == Taker::Frames) {
    board.attach_spi2(&frame_device);
    board.observe_port(vboard::Port::B, &frame_device);
  } else {
    board.attach_spi2(&device);
    board.observe_port(vboard::Port::B, &pins);
    board.observe_port(vboard::Port::B, &selects);
  }
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  GPIO_InitTypeDef out{GPIO_PIN_1 | GPIO_PIN_12, GPIO_MODE_OUTPUT_PP, GPIO_PULLUP, GPIO_SPEED_FREQ_VERY_HIGH, 0};
  HAL_GPIO_Init(GPIOB, &out);
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_SET);
  SPI_HandleTypeDef spi = master_mode3();
  HAL_SPI_Init(&spi);
  chip::set_bits(SPI2_CR1, SPI_CR1_SPE);

  const auto frame = [&](GPIO_PinState level, auto... bytes) {
    if (as_frames) {
      chip::spi_write_frame(&spi, 1000, GPIOB, GPIO_PIN_12, GPIO_PIN_1, level, bytes...);
      return;
    }
    HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_RESET);
    HAL_GPIO_WritePin(GPIOB, GPIO_PIN_1, level);
    for (std::uint8_t b : {bytes...}) {
      std::uint8_t rx = 0;
      HAL_SPI_TransmitReceive(&spi, &b, &rx, 1, 1000);
    }
    HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_SET);
  };
  using u8 = std::uint8_t;
  const std::uint32_t start = HAL_GetTick();  // the tick count is the firmware's, kept across boards
  for (unsigned i = 0; i < 9000; ++i) {
    const u8 b = static_cast<u8>(i * 7);
    if (i == 4500) {
      // Halfway, a slower bit rate: what the board kept of the frames' timing no longer holds.
      chip::clear_bits(SPI2_CR1, SPI_CR1_SPE);
      spi.Init.BaudRatePrescaler = SPI_BAUDRATEPRESCALER_16;
      HAL_SPI_Init(&spi);
      chip::set_bits(SPI2_CR1, SPI_CR1_SPE);
    }
    switch (i % 6) {
      case 0: frame(GPIO_PIN_RESET, b); break;
      case 1: frame(GPIO_PIN_SET, b); break;
      case 2: frame(GPIO_PIN_SET, b, u8(b + 1)); break;
      case 3: frame(GPIO_PIN_SET, b, u8(b + 1), u8(b + 2)); break;
      case 4: frame(GPIO_PIN_RESET, b, u8(b + 1), u8(b + 2), u8(b + 3)); break;
      default: frame(GPIO_PIN_SET, b, u8(b + 1), u8(b + 2), u8(b + 3), u8(b + 4)); break;
    }
  }
  for (const auto& c : pins.changes) {
    run.levels.push_back(c.after);
    run.changed_at.push_back(c.t);
  }
  run.end = board.now();
  run.accesses = board.register_accesses();
  run.ticks = HAL_GetTick() - start;
  if (taker == Taker::Frames) {
    if (as_frames) {
      EXPECT_GT(frame_device.whole, 7400U) << "few of the 7,500 frames of up to four bytes taken whole";
    } else {
      EXPECT_EQ(frame_device.whole, 0U);
    }
  }
  return run;
}

TEST_F(Hal, AFrameInOneCallIsItsStepsOneByOne) {
  for (const Taker taker : {Taker::Bytes, Taker::Runs, Taker::Frames}) {
    const char* device = taker == Taker::Frames ? "device taking frames"
                         : taker == Taker::Runs ? "device taking runs"
                                                : "device taking bytes";
    const FrameRun steps = run_frames(false, taker);
    ASSERT_GE(steps.ticks, 3U) << "the interrupt never came";
    if (taker != Taker::Frames) {
      ASSERT_FALSE(steps.events_at.empty());
    }
    const FrameRun frames = run_frames(true, taker);
    EXPECT_EQ(frames.ticks, steps.ticks) << device;
    ASSERT_EQ(frames.bytes.size(), steps.bytes.size()) << device;
    EXPECT_TRUE(frames.bytes == steps.bytes) << device;
    EXPECT_EQ(frames.levels, steps.levels) << device;
    EXPECT_EQ(frames.changed_at, steps.changed_at) << device;
    EXPECT_EQ(frames.events_at, steps.events_at) << device;
    EXPECT_EQ(frames.end, steps.end) << device;
    EXPECT_EQ(frames.accesses, steps.accesses) << device;
  }
}

}  // namespace
