/*
 * Turns a port's registers into pin levels and tells observers when pins they watch move.
 * Configuration writes that affect pins, and levels driven from outside, first rebuild the terms
 * used by levels_for() and then refresh the levels, so a latch write needs only two bit
 * operations. notify() reports a single change, while write_run() and write_byte() apply several
 * writes and call each observer concerned once. On all these paths odr_ and levels_ hold their
 * final values before an observer is called.
 */
#include "gpio.h"

#include <algorithm>

namespace vboard {

gpio::ResetWords gpio::reset_words(Port port) {
  switch (port) {
    case Port::A: return {0xABFFFFFF, 0x0C000000, 0x64000000};
    case Port::B: return {0xFFFFFEBF, 0x000000C0, 0x00000100};
    default: return {0xFFFFFFFF, 0, 0};
  }
}

Gpio::Gpio(Context& ctx, Port port) : ctx_(ctx), port_(port) {
  const gpio::ResetWords r = gpio::reset_words(port);
  moder_ = r.moder;
  ospeedr_ = r.ospeedr;
  pupdr_ = r.pupdr;
  // The masks must exist before the levels are worked out. With its pull-ups on pins 13 and 15,
  // port A starts at 0xA000; port B starts at 0x0010. No observer is registered yet, so nobody is
  // told.
  recompute_masks();
  levels_ = 0;
  update_levels();
}

void Gpio::recompute_masks() {
  out_pp_ = out_od_ = in_ = pull_up_ = 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    const std::uint16_t bit = static_cast<std::uint16_t>(1U << pin);
    const unsigned mode = (moder_ >> (2 * pin)) & 3;
    // Mode 3 (analog) enters none of the masks, which is why such a pin reads 0 even with its
    // pull-up on.
    if (mode == 1) {
      if (otyper_ & bit) out_od_ |= bit; else out_pp_ |= bit;
    } else if (mode == 0 || mode == 2) {
      // Alternate-function pins belong to a peripheral whose pin-level
      // signals are not modelled: they read like inputs.
      in_ |= bit;
    }
    if (((pupdr_ >> (2 * pin)) & 3) == 1) pull_up_ |= bit;
  }
  recompute_levels_terms();
}

void Gpio::add_observer(PortObserver* o) {
  const std::uint16_t pins = o->watched_pins(port_);
  observers_.push_back({o, pins});
  watched_ |= pins;
  // Observers that watch no pin of this port are not counted, so they neither cancel the sole
  // observer nor affect takes_runs_.
  unsigned watchers = 0;
  for (const Watcher& w : observers_) {
    if (w.pins == 0) continue;
    if (++watchers == 1) sole_ = w.observer;
  }
  if (watchers != 1) sole_ = nullptr;
  if (pins != 0 && !o->takes_port_runs()) takes_runs_ = false;
}

void Gpio::notify(std::uint16_t now) {
  const std::uint16_t before = levels_;
  levels_ = now;
  const std::uint16_t changed = before ^ now;
  for (const Watcher& w : observers_)
    if (changed & w.pins) w.observer->on_port_change(port_, before, now, ctx_.now);
}

void Gpio::write_run(const std::uint32_t* words, const Ticks* times, unsigned count) {
  std::uint16_t levels[kMaxRun];
  const std::uint16_t before = levels_;
  std::uint16_t moved = 0;
  count = std::min(count, kMaxRun);  // the board hands over no longer runs
  std::uint32_t odr = odr_;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t v = words[i];
    odr = (odr & ~(v >> 16)) | (v & 0xFFFF);
    levels[i] = levels_for(static_cast<std::uint16_t>(odr));
    // Compared with the level before the run, not only at its end: a pin that goes 0, 1, 0
    // finishes unchanged but its observer must still see the pulse.
    moved |= static_cast<std::uint16_t>(levels[i] ^ before);
  }
  odr_ = odr;
  if (count == 0) return;
  levels_ = levels[count - 1];
  for (const Watcher& w : observers_)
    if (moved & w.pins) w.observer->on_port_run(port_, before, levels, times, count);
}

void Gpio::write_byte(std::uint8_t byte, std::uint32_t one, std::uint32_t zero, std::uint32_t rise, Ticks first,
                      Ticks period) {
  // Each bit's first write sets or resets every pin the byte moves, so the
  // latch after it is the one before the byte with that word's set bits.
  const std::uint32_t kept = odr_ & ~((one | (one >> 16)) & 0xFFFF);
  // Index 0 holds the latch after a 0 bit's first write, index 1 after a 1 bit's.
  const std::uint32_t fall_odr[2] = {kept | (zero & 0xFFFF), kept | (one & 0xFFFF)};
  std::uint32_t rise_odr[2];
  PortByte b{byte, levels_, {}, {}, first, period};
  for (unsigned bit = 0; bit < 2; ++bit) {
    rise_odr[bit] = (fall_odr[bit] & ~(rise >> 16)) | (rise & 0xFFFF);
    b.fall[bit] = levels_for(static_cast<std::uint16_t>(fall_odr[bit]));
    b.rise[bit] = levels_for(static_cast<std::uint16_t>(rise_odr[bit]));
  }
  // Only the levels of the bit values the byte has are ever on the pins.
  std::uint16_t moved = 0;
  // A byte of 0xFF has no 0 bits and 0x00 has no 1 bits, so the levels of the absent value are
  // left out.
  for (unsigned bit = 0; bit < 2; ++bit)
    if (byte != (bit ? 0x00 : 0xFF)) moved |= static_cast<std::uint16_t>((b.fall[bit] ^ levels_) | (b.rise[bit] ^ levels_));
  // The lowest bit is sent last, so it alone decides the final state: 0x01 ends on rise_odr[1].
  odr_ = rise_odr[byte & 1];
  levels_ = b.rise[byte & 1];
  for (const Watcher& w : observers_)
    if (moved & w.pins) w.observer->on_port_byte(port_, b);
}

std::uint32_t Gpio::read_config(std::uint32_t off) const {
  switch (off) {
    case gpio::MODER: return moder_;
    case gpio::OTYPER: return otyper_;
    case gpio::OSPEEDR: return ospeedr_;
    case gpio::PUPDR: return pupdr_;
    case gpio::LCKR: return lckr_;
    case gpio::AFRL: return afr_[0];
    case gpio::AFRH: return afr_[1];
    default: return 0;
  }
}

void Gpio::write_config(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  switch (off) {
    case gpio::MODER: moder_ = merge(moder_, value, mask); break;
    case gpio::OTYPER: otyper_ = merge(otyper_, value, mask) & 0xFFFF; break;
    // Speed, lock and alternate-function writes return early because no level depends on them.
    case gpio::OSPEEDR: ospeedr_ = merge(ospeedr_, value, mask); return;
    case gpio::PUPDR: pupdr_ = merge(pupdr_, value, mask); break;
    case gpio::LCKR: lckr_ = merge(lckr_, value, mask) & 0x1FFFF; return;
    case gpio::AFRL: afr_[0] = merge(afr_[0], value, mask); return;
    case gpio::AFRH: afr_[1] = merge(afr_[1], value, mask); return;
    default: return;  // IDR and reserved offsets ignore writes
  }
  recompute_masks();
  update_levels();
}

void Gpio::drive_input(unsigned pin, bool level) {
  const std::uint16_t bit = static_cast<std::uint16_t>(1U << pin);
  // Stays set from here on: the outside level replaces the pull-up for good, even when it is low.
  driven_ |= bit;
  ext_ = static_cast<std::uint16_t>(level ? (ext_ | bit) : (ext_ & ~bit));
  recompute_levels_terms();
  update_levels();
}

}  // namespace vboard
