// A small image for the firmware report: a known call graph with a deep
// direct call, a deeper function reached only through a pointer, and the
// three nesting interrupt handlers. Variants add an allocator or recursion.
#include <cstddef>

extern "C" {

volatile int sink;

__attribute__((noinline)) void deep_direct(int n) {
  volatile char buffer[200];
  buffer[n] = 1;
  sink = buffer[0];
}

__attribute__((noinline)) void deeper_through_pointer() {
  volatile char buffer[400];
  buffer[3] = 1;
  sink = buffer[3];
}

void (*volatile hook)() = deeper_through_pointer;

#if defined(WITH_RECURSION)
// Two functions calling each other: the compiler cannot turn that into a loop.
__attribute__((noinline)) int pong(int n);
__attribute__((noinline)) int ping(int n) {
  volatile char buffer[8];
  buffer[0] = static_cast<char>(n);
  return n > 0 ? pong(n - 1) + buffer[0] : 0;
}
__attribute__((noinline)) int pong(int n) {
  volatile char buffer[8];
  buffer[0] = static_cast<char>(n);
  return n > 0 ? ping(n - 1) + buffer[0] : 0;
}
#endif

#if defined(WITH_SBRK)
__attribute__((noinline)) void* _sbrk(std::ptrdiff_t) { return nullptr; }
#endif

void SystemInit() {}
void _set_tls(void*) {}

void SysTick_Handler() { sink = sink + 1; }
void USART1_IRQHandler() {
  volatile char buffer[40];
  buffer[1] = 2;
  sink = buffer[1];
}
void TIM3_IRQHandler() { sink = 0; }

}  // extern "C"

int main() {
  deep_direct(1);
  hook();
#if defined(WITH_RECURSION)
  sink = ping(sink);
#endif
#if defined(WITH_SBRK)
  sink = _sbrk(0) != nullptr;
#endif
  for (;;) {
  }
}
