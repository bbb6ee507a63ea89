// One GPIO port: mode, output type, speed, pulls, output latch, alternate
// functions; the pin levels it drives or sees, and the observers of those levels.
#pragma once

#include <cstdint>
#include <vector>

#include "context.h"

namespace vboard {

namespace gpio {
inline constexpr std::uint32_t MODER = 0x00, OTYPER = 0x04, OSPEEDR = 0x08, PUPDR = 0x0C,
                               IDR = 0x10, ODR = 0x14, BSRR = 0x18, LCKR = 0x1C, AFRL = 0x20,
                               AFRH = 0x24;
struct ResetWords {
  std::uint32_t moder, ospeedr, pupdr;
};
// Power-on values of ports A and B differ from the others (debug pins).
ResetWords reset_words(Port port);
}  // namespace gpio

class Gpio {
 public:
  Gpio(Context& ctx, Port port);
  std::uint32_t read(std::uint32_t off) const;
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);

  // Level on each pin: driven by the port for outputs, else the external
  // level or the pull; analog pins read 0.
  std::uint16_t levels() const { return levels_; }
  void drive_input(unsigned pin, bool level);
  void add_observer(PortObserver* o) { observers_.push_back(o); }
  std::uint32_t odr() const { return odr_; }

 private:
  void recompute_masks();
  void update_levels();

  Context& ctx_;
  Port port_;
  std::uint32_t moder_, otyper_ = 0, ospeedr_, pupdr_, odr_ = 0, lckr_ = 0, afr_[2] = {0, 0};
  std::uint16_t out_pp_ = 0, out_od_ = 0, in_ = 0, pull_up_ = 0;
  std::uint16_t ext_ = 0, driven_ = 0;
  std::uint16_t levels_ = 0;
  std::vector<PortObserver*> observers_;
};

}  // namespace vboard
