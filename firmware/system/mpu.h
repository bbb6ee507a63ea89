// The memory-fault handler that reports on the console and resets the board.
#pragma once

extern "C" {
[[noreturn]] void MemManage_Handler(void);
}
