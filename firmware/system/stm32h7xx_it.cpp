// Exception handlers of every program.
#include "sys.h"

namespace {
// An endless stop that keeps reading a core register, so that the clock of a
// virtual board still advances while the program sits here.
[[noreturn]] void stop_here() {
  for (;;) (void)chip::read32(chip::reg::SCB_ICSR);
}
}  // namespace

extern "C" {

void NMI_Handler(void) {}
void SVC_Handler(void) {}
void DebugMon_Handler(void) {}
void PendSV_Handler(void) {}

[[noreturn]] void HardFault_Handler(void) { stop_here(); }

// Weak: the mpu module replaces it where a program wants the fault reported.
[[noreturn]] __attribute__((weak)) void MemManage_Handler(void) { stop_here(); }

[[noreturn]] void BusFault_Handler(void) { stop_here(); }

[[noreturn]] void UsageFault_Handler(void) { stop_here(); }

void SysTick_Handler(void) { HAL_IncTick(); }

}  // extern "C"
