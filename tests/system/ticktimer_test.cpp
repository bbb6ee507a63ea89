// The ticktimer program over 3 s of virtual time, watched on PA1.
#include <algorithm>
#include <functional>
#include <vector>

#include "board_fixture.h"

int firmware_main();  // the program's main, renamed for the host build

namespace {

using namespace testing_board;

TEST(Ticktimer, LoopAndTimerToggleTheLed) {
  vboard::Board board;
  board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
  PortLog log;
  board.observe_port(vboard::Port::A, &log);
  board.power_off_at(3 * vboard::kTicksPerSecond);
  EXPECT_THROW(firmware_main(), vboard::PowerOff);

  auto changes = log.times_of(GPIO_PIN_1);
  ASSERT_GE(changes.size(), 3U);
  // LED_Init drives PA1 high; TIM3's first update toggles it at once; the
  // first pass of the loop follows right after.
  const Ticks timer_start = changes[1];
  EXPECT_LT(changes[2] - timer_start, 50 * kTicksPerUs);

  // Sort the toggles out: those on TIM3's 500 ms grid are the timer's.
  std::vector<Ticks> timer, loop;
  for (std::size_t i = 1; i < changes.size(); ++i) {
    const Ticks since = changes[i] - timer_start;
    const Ticks off_grid = since % (500 * kTicksPerMs);
    const bool on_grid = off_grid < 5 * kTicksPerUs || 500 * kTicksPerMs - off_grid < 5 * kTicksPerUs;
    // A loop toggle may fall on the grid too: the timer's toggle then comes first.
    if (on_grid && (timer.empty() || changes[i] - timer.back() > 400 * kTicksPerMs)) {
      timer.push_back(changes[i]);
    } else {
      loop.push_back(changes[i]);
    }
  }
  const double window_ms = static_cast<double>(3 * vboard::kTicksPerSecond - timer_start) / kTicksPerMs;
  EXPECT_NEAR(static_cast<double>(timer.size()), 1 + window_ms / 500, 1.0);
  EXPECT_NEAR(static_cast<double>(loop.size()), window_ms / 200, 1.0);
  EXPECT_GE(loop.size(), 14U);
  EXPECT_GE(timer.size(), 6U);
  for (std::size_t i = 1; i < loop.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(loop[i] - loop[i - 1]) / kTicksPerMs, 200.0, 0.2) << "loop toggle " << i;
  }
}

// The program's LED changes over 0.9 s on a fresh board, with an observer
// timer every `watch_every` ticks (0: none), or with every poll made.
std::vector<Ticks> led_times(Ticks watch_every, bool exact_polling) {
  SystemCoreClock = 64'000'000;  // the fresh board runs from HSI
  TIM3_Handler = {};
  UART1_Handler = {};
  vboard::Board board;
  board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
  board.set_exact_polling(exact_polling);
  PortLog log;
  board.observe_port(vboard::Port::A, &log);
  std::function<void()> look = [&] { board.watch(board.now() + watch_every, look); };
  if (watch_every) board.watch(watch_every, look);
  board.power_off_at(900 * kTicksPerMs);
  EXPECT_THROW(firmware_main(), vboard::PowerOff);
  return log.times_of(GPIO_PIN_1);
}

// Observers (the runner's housekeeping tick, the screen check, the window,
// the progress line) watch on timers of their own: whatever their period,
// the run's times stay those of the run without them, and those of the
// run that makes every poll.
TEST(Ticktimer, TimesDependOnNoObserverTimer) {
  const std::vector<Ticks> alone = led_times(0, false);
  ASSERT_GE(alone.size(), 6U);
  for (const Ticks every : {kTicksPerMs, kTicksPerMs / 10, 37 * kTicksPerUs + 3, 250 * kTicksPerMs})
    EXPECT_EQ(led_times(every, false), alone) << every << " ticks";
  EXPECT_EQ(led_times(0, true), alone) << "every poll made";
}

}  // namespace
