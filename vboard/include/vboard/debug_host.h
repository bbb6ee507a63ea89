// What a debugger attached to the emulated processor may ask of the run
// beyond the processor itself: the runner implements it.
#pragma once

#include <string>

namespace vboard {

class DebugHost {
 public:
  virtual ~DebugHost() = default;
  // The debugger holds the target (waiting for a client, halted at a stop)
  // or lets it run: wall-time limits count only running time.
  virtual void debugger_holds(bool holding) = 0;
  // Powers the board on again as a run starts: every model, the glass and
  // the run's timers back to their power-on state, virtual time from 0.
  // `why` goes into the run's outputs. Empty, or why it cannot be done.
  virtual std::string power_on_reset(const std::string& why) = 0;
  // The glass now as a PNG file: empty, or the error.
  virtual std::string write_screen(const std::string& file) = 0;
  // The frame trace (--trace) on or off from now: what became of it.
  virtual std::string set_trace(bool on) = 0;
};

}  // namespace vboard
