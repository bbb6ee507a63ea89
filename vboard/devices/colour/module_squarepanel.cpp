// squarepanel: the 240x240 colour module on the same controller.
#include "colour_module.h"

namespace vboard {
std::unique_ptr<Module> wire_module(BoardIo& board, Outputs& outputs) {
  return colour::wire_colour_module(board, outputs, colour::kSquareGlass, "squarepanel");
}
}  // namespace vboard
