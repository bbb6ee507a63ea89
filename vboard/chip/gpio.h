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
  // The pin registers (IDR, ODR, BSRR) are what the bit-banged links hit on
  // every edge: they are handled here, inline in the bus's access path; the
  // configuration registers go through the out-of-line decode.
  std::uint32_t read(std::uint32_t off) const {
    if (off == gpio::IDR) return levels_;
    if (off == gpio::ODR) return odr_;
    return read_config(off);
  }
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
    if (off == gpio::BSRR) {
      const std::uint32_t v = value & mask;
      // Reset first, then set: when both bits of a pin are 1, set wins.
      set_odr((odr_ & ~(v >> 16)) | (v & 0xFFFF));
    } else if (off == gpio::ODR) {
      set_odr(merge(odr_, value, mask) & 0xFFFF);
    } else {
      write_config(off, value, mask);
    }
  }

  // Level on each pin: driven by the port for outputs, else the external
  // level or the pull; analog pins read 0.
  std::uint16_t levels() const { return levels_; }
  void drive_input(unsigned pin, bool level);
  void add_observer(PortObserver* o);
  // Whether a run of paced writes may be handed to the observers whole
  // (write_run): every observer that looks at a pin takes runs.
  bool takes_runs() const { return takes_runs_; }
  // BSRR words written at `times` (at most kMaxRun), the observers told
  // once at the end.
  static constexpr unsigned kMaxRun = 16;
  void write_run(const std::uint32_t* words, const Ticks* times, unsigned count);
  // A link byte's sixteen BSRR words (for each bit `one` or `zero`, then
  // `rise`) written from `first`, `period` apart, the observers told once.
  // Only for words where `one` and `zero` each set or reset every pin any
  // of the three touch (takes_byte_words): then the levels after a bit's
  // writes depend on that bit alone.
  static bool takes_byte_words(std::uint32_t one, std::uint32_t zero, std::uint32_t rise) {
    const auto touched = [](std::uint32_t w) { return (w | (w >> 16)) & 0xFFFF; };
    return touched(one) == touched(zero) && (touched(rise) & ~touched(one)) == 0;
  }
  void write_byte(std::uint8_t byte, std::uint32_t one, std::uint32_t zero, std::uint32_t rise, Ticks first,
                  Ticks period);
  std::uint32_t odr() const { return odr_; }

  // The one observer that watches any pin of this port (null: none or
  // more than one), with the pins it watches. A frame's pin writes go to
  // it through the frame's own call (SpiDevice::spi_write_frame): move()
  // makes a BSRR write with no call to anyone and returns the levels.
  PortObserver* sole_observer() const { return sole_; }
  std::uint16_t watched() const { return watched_; }
  std::uint16_t move(std::uint32_t bsrr) {
    odr_ = (odr_ & ~(bsrr >> 16)) | (bsrr & 0xFFFF);
    levels_ = levels_for(static_cast<std::uint16_t>(odr_));
    return levels_;
  }

 private:
  std::uint32_t read_config(std::uint32_t off) const;
  void write_config(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  void recompute_masks();
  void set_odr(std::uint32_t odr) {
    odr_ = odr;
    update_levels();
  }
  void update_levels() {
    const std::uint16_t now = levels_for(static_cast<std::uint16_t>(odr_));
    if (now != levels_) {
      // A change of pins nobody looks at (a data/command line, a chip
      // select the devices do not watch) needs no call.
      if ((now ^ levels_) & watched_) notify(now);
      else levels_ = now;
    }
  }
  std::uint16_t levels_for(std::uint16_t odr) const {
    return static_cast<std::uint16_t>((odr & follows_odr_) | fixed_);
  }
  // What levels_for needs of the set-up and the outside, kept as those change.
  void recompute_levels_terms() {
    const std::uint16_t input = static_cast<std::uint16_t>((ext_ & driven_) | (pull_up_ & ~driven_));
    // Push-pull outputs follow ODR, open-drain ones where the line is let go
    // high; inputs read what is outside.
    follows_odr_ = static_cast<std::uint16_t>(out_pp_ | (out_od_ & input));
    fixed_ = static_cast<std::uint16_t>(input & in_);
  }
  void notify(std::uint16_t now);

  Context& ctx_;
  Port port_;
  std::uint32_t moder_, otyper_ = 0, ospeedr_, pupdr_, odr_ = 0, lckr_ = 0, afr_[2] = {0, 0};
  std::uint16_t out_pp_ = 0, out_od_ = 0, in_ = 0, pull_up_ = 0;
  std::uint16_t ext_ = 0, driven_ = 0;
  std::uint16_t levels_ = 0;
  std::uint16_t follows_odr_ = 0, fixed_ = 0;  // recompute_levels_terms()
  struct Watcher {
    PortObserver* observer;
    std::uint16_t pins;
  };
  std::vector<Watcher> observers_;
  std::uint16_t watched_ = 0;  // every observer's pins
  PortObserver* sole_ = nullptr;
  bool takes_runs_ = true;
};

}  // namespace vboard
