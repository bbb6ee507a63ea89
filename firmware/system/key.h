// The two key inputs of the board: PE3 and PC5, idle high.
#pragma once

#include "sys.h"

extern "C" {
void KEY_Init(void);
}
