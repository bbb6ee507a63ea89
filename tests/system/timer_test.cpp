// TIM3 as the 500 ms LED tick, and the key inputs.
#include "board_fixture.h"
#include "key.h"

namespace {

using namespace testing_board;

// Runs the timer set-up, the elapsed callback and the key set-up on a virtual board and judges
// them by pin edges, elapsed ticks and register contents. Each test starts after bring_up(), with
// the log attached to port A. Time advances through board.idle(), so the periodic test idles past
// four periods before it reads the logged toggles.
class PeriodicTimer : public BoardTest {
 protected:
  void SetUp() override {
    bring_up();
    board.observe_port(vboard::Port::A, &log);
  }
  PortLog log;
};

TEST_F(PeriodicTimer, FirstUpdateAtOnceThenEvery500ms) {
  const Ticks start = board.now();
  // 5000 counts of 20000 clocks each make 100,000,000 timer clocks, which is 500 ms at 200 MHz.
  TIM3_Init(4999, 19999);
  board.idle(2100 * kTicksPerMs);
  const auto toggles = log.times_of(GPIO_PIN_1);
  ASSERT_EQ(toggles.size(), 5U);  // at start, then 500, 1000, 1500, 2000 ms
  EXPECT_LT(toggles[0] - start, 20 * kTicksPerUs) << "the update left pending by the set-up comes at once";
  for (std::size_t i = 1; i < toggles.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(toggles[i] - toggles[i - 1]) / kTicksPerMs, 500.0, 0.001) << i;
  }
  using namespace chip::reg;
  EXPECT_EQ(peek(TIM3_PSC), 19999U);
  EXPECT_EQ(peek(TIM3_ARR), 4999U);
  // The priority sits in the upper four bits of the byte for interrupt 29, so 0x10 reads as 1.
  EXPECT_EQ(peek8(NVIC_IPR0 + 29), 0x10U);  // pre-emption priority 1
}

TEST_F(PeriodicTimer, OtherHandlesLeaveTheLedAlone) {
  TIM_HandleTypeDef other{};
  other.Instance = TIM3;  // same unit, but not the module's handle
  HAL_TIM_PeriodElapsedCallback(&other);
  EXPECT_TRUE(log.times_of(GPIO_PIN_1).empty());
  other.Instance = reinterpret_cast<TIM_TypeDef*>(0x40000800);  // TIM4
  const std::uint32_t apb1 = peek(chip::reg::RCC_APB1LENR);
  HAL_TIM_Base_MspInit(&other);
  EXPECT_EQ(peek(chip::reg::RCC_APB1LENR), apb1);
}

TEST_F(PeriodicTimer, KeysAreInputsWithPullUp) {
  KEY_Init();
  using namespace chip::reg;
  struct Key {
    chip::Addr moder, pupdr;
    unsigned pin;
    GPIO_TypeDef* port;
    vboard::Pin board_pin;
  } keys[] = {
      {GPIOE_MODER, GPIOE_PUPDR, 3, GPIOE, {vboard::Port::E, 3}},
      {GPIOC_MODER, GPIOC_PUPDR, 5, GPIOC, {vboard::Port::C, 5}},
  };
  EXPECT_EQ(peek(RCC_AHB4ENR) & (RCC_AHB4ENR_GPIOCEN | RCC_AHB4ENR_GPIOEEN),
            RCC_AHB4ENR_GPIOCEN | RCC_AHB4ENR_GPIOEEN);
  for (const auto& k : keys) {
    // Each pin has a two-bit field: pin 3 uses bits 7:6 and pin 5 bits 11:10. Mode 0 is input,
    // pull 1 is pull-up.
    EXPECT_EQ((peek(k.moder) >> (2 * k.pin)) & 3, 0U) << k.pin;
    EXPECT_EQ((peek(k.pupdr) >> (2 * k.pin)) & 3, 1U) << k.pin;
    const auto mask = static_cast<std::uint16_t>(1U << k.pin);
    EXPECT_EQ(HAL_GPIO_ReadPin(k.port, mask), GPIO_PIN_SET) << "idle high";
    board.drive_input(k.board_pin, false);
    EXPECT_EQ(HAL_GPIO_ReadPin(k.port, mask), GPIO_PIN_RESET) << "pressed";
  }
}

}  // namespace
