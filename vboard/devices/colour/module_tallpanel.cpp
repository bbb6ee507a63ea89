// tallpanel: the 240x320 colour module.
#include "colour_module.h"

namespace vboard {
std::unique_ptr<Module> wire_module(BoardIo& board, Outputs& outputs) {
  return colour::wire_colour_module(board, outputs, colour::kTallGlass, "tallpanel");
}
}  // namespace vboard
