// Forced first include of every firmware source in the host build.
//
// The firmware's printf and fputc must reach the USART1 model, not the host
// process's standard output. The C++ <cstdio> header #undefs names like
// printf, so the renaming is done here, after the standard headers have
// been read once (their include guards keep them from undoing it later).
#pragma once

#include <cstdio>
#include <stdio.h>

extern "C" int vboard_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern "C" int fw_fputc(int ch, FILE* f);

#define printf vboard_printf
#define fputc fw_fputc
