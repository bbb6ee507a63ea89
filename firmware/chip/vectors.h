// The vector table: initial stack pointer, then the handlers of exceptions
// 1..165 (Reset, the system exceptions, 150 interrupts). Placed at
// 0x08000000 on the board; handed to the virtual board by the host runner.
#pragma once

using VectorHandler = void (*)();

struct VectorTable {
  const void* initial_sp;
  VectorHandler handlers[165];  // handlers[n - 1] serves exception number n
};

extern "C" const VectorTable g_pfnVectors;
