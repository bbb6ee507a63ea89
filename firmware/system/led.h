// The status LED on PA1.
#pragma once

#include "sys.h"

extern "C" {
void LED_Init(void);
}
