// The wiring of a program without a display module: nothing is attached.
#include "vboard/outputs.h"

namespace vboard {

std::unique_ptr<Module> wire_module(BoardIo&, Outputs&) { return std::make_unique<Module>(); }

}  // namespace vboard
