// Reset entry on the board: clock tree back to reset state, static data set
// up, picolibc's thread-local block installed, then main().
#include <cstdint>

#include "hal.h"

extern "C" {

// Placed by stm32h743.ld.
extern std::uint32_t _sidata[];  // load address of .data (and .tdata) in flash
extern std::uint32_t _sdata[];
extern std::uint32_t _edata[];
extern std::uint32_t _sbss[];  // .tbss and .bss
extern std::uint32_t _ebss[];
extern char __tls_base[];
using InitFunction = void (*)();
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];

void _set_tls(void* tls);
int main();

[[noreturn]] void Reset_Handler(void) {
  SystemInit();
  // Plain word loops: the C library's memcpy/memset may not run before this.
  for (std::uint32_t *src = _sidata, *dst = _sdata; dst < _edata;) *dst++ = *src++;
  for (std::uint32_t* dst = _sbss; dst < _ebss;) *dst++ = 0;
  // picolibc keeps errno and friends in thread-local storage.
  _set_tls(__tls_base);
  for (InitFunction* f = __init_array_start; f < __init_array_end; ++f) (*f)();
  main();
  for (;;) {
  }
}

}  // extern "C"
