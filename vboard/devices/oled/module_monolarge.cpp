// monolarge's module: the 132-column controller, glass on columns 2..129.
#include "oled_module.h"

std::unique_ptr<vboard::Module> vboard::wire_module(BoardIo& board, Outputs& outputs) {
  return std::make_unique<oled::OledModule>(board, outputs, oled::kMonoLarge);
}
