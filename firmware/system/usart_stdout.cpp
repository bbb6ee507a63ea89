// The board's standard output: a picolibc stream with no buffer and no heap,
// handing every character to the console's fputc.
#include <stdio.h>

#include "usart.h"

namespace {

int console_put(char c, FILE* stream) { return fputc(static_cast<unsigned char>(c), stream); }

FILE console = FDEV_SETUP_STREAM(console_put, nullptr, nullptr, _FDEV_SETUP_WRITE);

}  // namespace

// Declared by the C library outside its extern "C" block, so no linkage here.
FILE* const stdout = &console;
