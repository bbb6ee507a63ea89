// A delay between HAL_Init and delay_init: nothing has set the counts per
// microsecond yet (its own process, so that no other test has set them).
#include "board_fixture.h"

namespace {

using namespace testing_board;

TEST(DelayBeforeInit, ReturnsAfterTheFirstCounterChange) {
  vboard::Board board;
  board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
  HAL_Init();  // 64 MHz tick; delay_init not called
  const Ticks t0 = board.now();
  delay_us(1000);  // counts 1000 * 0 = 0
  delay_ms(5);
  EXPECT_LT(board.now() - t0, 20 * kTicksPerUs);
}

}  // namespace
