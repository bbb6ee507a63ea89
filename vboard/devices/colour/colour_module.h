// A colour module wired to the board: ST7789V, its glass, the shared-bus
// router, and the font ROM where the module has one.
#pragma once

#include <memory>

#include "colour_bus.h"
#include "panel_glass.h"
#include "st7789v.h"
#include "vboard/outputs.h"

namespace vboard::colour {

std::unique_ptr<Module> wire_colour_module(BoardIo& board, Outputs& outputs, GlassLayout glass, const char* name);

}  // namespace vboard::colour
