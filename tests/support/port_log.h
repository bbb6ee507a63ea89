// Every change of one port's pins, with its time, as the virtual board
// reports them to an observer.
#pragma once

#include <cstdint>
#include <vector>

#include "vboard/board.h"

namespace testing_board {

class PortLog : public vboard::PortObserver {
 public:
  struct Change {
    std::uint16_t before, after;
    vboard::Ticks t;
  };
  void on_port_change(vboard::Port, std::uint16_t before, std::uint16_t after, vboard::Ticks t) override {
    changes.push_back({before, after, t});
  }
  // Times at which the pins of `mask` changed.
  std::vector<vboard::Ticks> times_of(std::uint16_t mask) const {
    std::vector<vboard::Ticks> out;
    for (const auto& c : changes) {
      if ((c.before ^ c.after) & mask) out.push_back(c.t);
    }
    return out;
  }
  std::vector<Change> changes;
};

}  // namespace testing_board
