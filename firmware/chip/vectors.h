// The vector table: initial stack pointer, then the handlers of exceptions
// 1..165 (Reset, the system exceptions, 150 interrupts). Placed at
// 0x08000000 on the board; handed to the virtual board by the host runner.
#pragma once

#include <cstddef>

using VectorHandler = void (*)();

// Exceptions 1..15 of the core and the chip's 150 interrupts: the handlers
// the table holds, and the exceptions the virtual board's core knows.
inline constexpr std::size_t kVectorHandlers = 165;

struct VectorTable {
  const void* initial_sp;
  VectorHandler handlers[kVectorHandlers];  // handlers[n - 1] serves exception number n
};

extern "C" const VectorTable g_pfnVectors;
