// The platform's global hardware hook, called by HAL_Init: nothing to do here.
#include "sys.h"

extern "C" void HAL_MspInit(void) {}
