// The memory-fault handler: LED off, two console lines 1 s apart, then a reset.
#include "board_fixture.h"
#include "mpu.h"

namespace {

using namespace testing_board;

class MemoryFault : public BoardTest {};

TEST_F(MemoryFault, ReportsWaitsTwoSecondsAndResets) {
  bring_up();
  const Ticks t0 = board.now();
  EXPECT_THROW(MemManage_Handler(), vboard::ResetRequested);
  EXPECT_TRUE(board.reset_requested());
  EXPECT_EQ(console(), "Mem Access Error!!\r\nSoft Reseting...\r\n");
  EXPECT_FALSE(board.pin_level({vboard::Port::A, 1}));
  const double seconds = static_cast<double>(board.now() - t0) / vboard::kTicksPerSecond;
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 2.01);  // the two delays plus the characters on the line
}

}  // namespace
