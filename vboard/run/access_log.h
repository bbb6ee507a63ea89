// The peripheral access log (--log-access): one line per register access
// of the chosen units, written to access.txt as the run goes:
//
//   <t_ns> <unit>.<register> R|W<bits> 0x<value> [changed 0x<bits>] <where>
//
// The time is when the access began; a write says which bits of the
// register it changed (its word, read without side effects, before and
// after); <where> is what the backend can tell of the code that made the
// access (on the emulated processor: PC, function and file:line, and the
// calls that led there).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "options.h"
#include "vboard/virtual_board.h"

namespace vboard {

class AccessLog final : public AccessObserver {
 public:
  // `units`: indexes into kAccessUnits. Without a window the log stops
  // once it holds `max_bytes` (0: no bound).
  AccessLog(std::ostream& out, const std::vector<unsigned>& units, TimeWindow window, std::uint64_t max_bytes);

  // Where the processor is at an access; "" when it cannot say.
  void set_site(std::function<std::string(const RegisterAccess&)> site) { site_ = std::move(site); }
  void on_register_access(const RegisterAccess& access) override;

  std::uint64_t lines() const { return lines_; }
  std::uint64_t bytes() const { return bytes_; }
  bool cut_short() const { return cut_; }
  Ticks cut_at() const { return cut_at_; }

  // The name of the register at addr: "SPI2.CR1", "NVIC+0x31D"; "" outside the units.
  static std::string register_name(std::uint32_t addr);

 private:
  std::ostream& out_;
  std::uint32_t selected_ = 0;  // a bit per unit
  TimeWindow window_;
  std::uint64_t max_bytes_;
  std::function<std::string(const RegisterAccess&)> site_;
  std::unordered_map<std::uint32_t, std::string> names_;  // register names by address
  std::uint64_t lines_ = 0, bytes_ = 0;
  bool cut_ = false;
  Ticks cut_at_ = 0;
};

// The host function that called the firmware's register accessor, for the
// native backend's access log: its exported symbol, found from the return
// address; "" when it has none (a function local to its file). `caller` is
// the return address the board saw: inside the accessor or the bus, or,
// where they were left by a tail call, in the firmware's function.
std::string host_accessor_caller(const void* caller);

}  // namespace vboard
