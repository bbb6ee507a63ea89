// What runs the firmware on the virtual board. The runner holds one and
// does not know which: the native backend calls the firmware compiled for
// the host; the ARM backend runs the board image on an emulated Cortex-M7.
// Both drive the same Board, so the models, devices and outputs are shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vboard {

class CpuBackend {
 public:
  virtual ~CpuBackend() = default;

  struct Result {
    std::string ending;   // empty: the run reached its end (time or passes)
    bool failed = false;  // the firmware faulted or stopped where it cannot go on
  };
  // Starts the firmware from reset and runs it until the run ends.
  virtual Result run() = 0;
  // Lines the backend adds to the run summary.
  virtual std::vector<std::string> summary() const { return {}; }
  // False for a backend that drives the module's pins from elsewhere (a
  // capture): the board's LED, passes and register accesses then say nothing.
  virtual bool runs_firmware() const { return true; }
  // During a register access of `addr`, asked for by host code at `caller`
  // (a return address): where the firmware made it, for the access log (""
  // when the backend cannot tell).
  virtual std::string access_site(std::uint32_t addr, const void* caller) {
    (void)addr;
    (void)caller;
    return {};
  }
};

}  // namespace vboard
