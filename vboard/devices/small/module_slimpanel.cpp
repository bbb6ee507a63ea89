// slimpanel's module: the 128x160 ST7735S glass.
#include "small_module.h"

std::unique_ptr<vboard::Module> vboard::wire_module(BoardIo& board, Outputs& outputs) {
  return std::make_unique<small::SmallModule>(board, outputs, small::kGlass128x160);
}
