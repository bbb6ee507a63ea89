// monosmall's module: the 128-column controller.
#include "oled_module.h"

std::unique_ptr<vboard::Module> vboard::wire_module(BoardIo& board, Outputs& outputs) {
  return std::make_unique<oled::OledModule>(board, outputs, oled::kMonoSmall);
}
