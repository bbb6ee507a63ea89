// The process's main for every program built for the host: the firmware's
// own main is compiled as firmware_main and runs on the virtual board.
#include "session.h"
#include "vectors.h"

extern "C" void SystemInit(void);
int firmware_main();

int main(int argc, char** argv) {
  const vboard::FirmwareEntry fw{SystemInit, firmware_main, g_pfnVectors.handlers, kVectorHandlers};
  return vboard::run_program(argc, argv, fw, &vboard::wire_module);
}
