// The vector table. Every handler name is a weak alias of Default_Handler, so
// a module claims an exception or interrupt just by defining the handler;
// whatever nobody claims loops for ever.
#include "vectors.h"

#include <array>

#include "hal.h"

extern "C" {

// Top of the stack, placed by the linker script on the board and by the virtual board on the host.
extern const char _estack[];

// Loops for ever; the register read lets a virtual board's clock run on.
__attribute__((weak)) void Default_Handler(void) {
  for (;;) (void)chip::read32(chip::reg::SCB_ICSR);
}

#define CHIP_WEAK_HANDLER(name) void name(void) __attribute__((weak, alias("Default_Handler")));
CHIP_WEAK_HANDLER(Reset_Handler)
CHIP_WEAK_HANDLER(NMI_Handler)
CHIP_WEAK_HANDLER(HardFault_Handler)
CHIP_WEAK_HANDLER(MemManage_Handler)
CHIP_WEAK_HANDLER(BusFault_Handler)
CHIP_WEAK_HANDLER(UsageFault_Handler)
CHIP_WEAK_HANDLER(SVC_Handler)
CHIP_WEAK_HANDLER(DebugMon_Handler)
CHIP_WEAK_HANDLER(PendSV_Handler)
CHIP_WEAK_HANDLER(SysTick_Handler)
CHIP_WEAK_HANDLER(TIM3_IRQHandler)
CHIP_WEAK_HANDLER(SPI2_IRQHandler)
CHIP_WEAK_HANDLER(USART1_IRQHandler)
#undef CHIP_WEAK_HANDLER

}  // extern "C"

namespace {

constexpr std::size_t kIrqCount = 150;
static_assert(sizeof(VectorTable::handlers) / sizeof(VectorHandler) == 15 + kIrqCount,
              "stack pointer, 15 system exceptions and 150 interrupts");

// handlers[n - 1] serves exception n; interrupt k is exception 16 + k.
constexpr std::size_t slot_of_exception(unsigned n) { return n - 1; }
constexpr std::size_t slot_of_irq(IRQn_Type irq) { return 15 + static_cast<std::size_t>(irq); }

constexpr VectorTable build_table() {
  VectorTable t{};
  t.initial_sp = _estack;
  for (auto& h : t.handlers) h = Default_Handler;
  // Exceptions 7..10 and 13 are reserved: their words stay zero.
  for (unsigned n : {7U, 8U, 9U, 10U, 13U}) t.handlers[slot_of_exception(n)] = nullptr;
  t.handlers[slot_of_exception(1)] = Reset_Handler;
  t.handlers[slot_of_exception(2)] = NMI_Handler;
  t.handlers[slot_of_exception(3)] = HardFault_Handler;
  t.handlers[slot_of_exception(4)] = MemManage_Handler;
  t.handlers[slot_of_exception(5)] = BusFault_Handler;
  t.handlers[slot_of_exception(6)] = UsageFault_Handler;
  t.handlers[slot_of_exception(11)] = SVC_Handler;
  t.handlers[slot_of_exception(12)] = DebugMon_Handler;
  t.handlers[slot_of_exception(14)] = PendSV_Handler;
  t.handlers[slot_of_exception(15)] = SysTick_Handler;
  t.handlers[slot_of_irq(TIM3_IRQn)] = TIM3_IRQHandler;
  t.handlers[slot_of_irq(SPI2_IRQn)] = SPI2_IRQHandler;
  t.handlers[slot_of_irq(USART1_IRQn)] = USART1_IRQHandler;
  return t;
}

}  // namespace

extern "C" __attribute__((section(".isr_vector"), used)) constinit const VectorTable g_pfnVectors = build_table();

static_assert(sizeof(VectorTable) == (1 + kVectorHandlers) * sizeof(void*));
