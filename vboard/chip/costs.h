// The modelled cost of everything the processor does on the virtual board,
// in one place. Code between register accesses is free; the accesses carry
// the time.
//
//  - A register access costs kCoreCycles processor cycles plus kBusCycles
//    cycles of the clock of the bus the unit sits on (none for the core's
//    own SysTick/NVIC/SCB). At 400 MHz with AHB 200 / APB 100 MHz: a GPIO
//    access (a pin write) 15 ns, a USART1/TIM3/SPI2 access 25 ns, a SysTick
//    read 5 ns.
//  - DSB/ISB: kBarrierCycles processor cycles.
//  - Taking an exception costs kExceptionEntryCycles (stacking, vector
//    fetch), returning from it kExceptionReturnCycles.
//  - Idle polling: the third and every further read of one register in a
//    row (no other access in between) lets time jump to the next event of any
//    model, at most kMaxIdleStep (about 1 us), and never less than the access itself.
//  - An SPI2 byte: 8 bit times of the programmed bit rate; a USART1
//    character: (1 start + data + stop bits) bit times of the programmed
//    baud rate.
#pragma once

#include "vboard/board.h"

namespace vboard::costs {

inline constexpr unsigned kCoreCycles = 2;
inline constexpr unsigned kBusCycles = 2;
inline constexpr unsigned kBarrierCycles = 4;
inline constexpr unsigned kExceptionEntryCycles = 12;
inline constexpr unsigned kExceptionReturnCycles = 10;
// The step length varies (a fixed pseudo-random sequence, so runs stay
// reproducible): with a fixed step, a busy wait that starts where the last
// one ended lines up with the steps after every SysTick wrap and overshoots
// by a whole step each time; varied steps overshoot by about a third of one.
inline constexpr Ticks kMinIdleStep = kTicksPerUs / 2;
inline constexpr Ticks kMaxIdleStep = kTicksPerUs;

// Start-up times of the oscillators and regulators (not datasheet figures:
// short enough for quick runs, long enough that firmware must poll).
inline constexpr Ticks kHseStartup = 100 * kTicksPerUs;
inline constexpr Ticks kCsiStartup = 2 * kTicksPerUs;
inline constexpr Ticks kHsiStartup = 2 * kTicksPerUs;
inline constexpr Ticks kPllLock = 20 * kTicksPerUs;
inline constexpr Ticks kVosSettle = 10 * kTicksPerUs;
inline constexpr Ticks kCompensationCell = 10 * kTicksPerUs;

}  // namespace vboard::costs
