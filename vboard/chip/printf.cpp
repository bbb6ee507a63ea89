// printf of the firmware on the host: formatted here, then sent character
// by character through the firmware's own fputc (renamed fw_fputc), so the
// text reaches the USART1 model as it would on the board.
#include <cstdarg>
#include <cstdio>
#include <vector>

extern "C" int fw_fputc(int ch, FILE* f);

extern "C" int vboard_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return n;
  }
  std::vector<char> text(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  for (int i = 0; i < n; ++i) fw_fputc(static_cast<unsigned char>(text[static_cast<std::size_t>(i)]), stdout);
  return n;
}
