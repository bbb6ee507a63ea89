/*
 * Models a master SPI one whole frame at a time rather than bit by bit. A TXDR write queues
 * frames, try_start_frame puts the oldest on the wire and sets frame_done_at_, and advance ends it
 * at that tick, stores the reply for RXDR and starts the next. The order firmware must keep is
 * configuration and TSIZE with SPE clear, then SPE, then CSTART in a later write. Register writes,
 * reads with side effects and advance all move epoch_, which retires any quiet_key handed out
 * before.
 */
#include "spi.h"

#include "vboard/virtual_board.h"

namespace vboard {
namespace {
constexpr std::uint32_t kCr1 = 0x00, kCr2 = 0x04, kCfg1 = 0x08, kCfg2 = 0x0C, kIer = 0x10,
                        kSr = 0x14, kIfcr = 0x18, kTxdr = 0x20, kRxdr = 0x30, kCrcpoly = 0x40,
                        kUdrdr = 0x4C, kI2scfgr = 0x50;
constexpr std::uint32_t kSpe = 1, kSsi = 1U << 12;  // CSTART and CSUSP: spi.h
// RXP, TXP, DXP and TXC are worked out in sr() on each read; the others are latched in flags_.
constexpr std::uint32_t kRxp = 1, kTxp = 2, kDxp = 4, kEot = 8, kTxtf = 0x10, kOvr = 0x40,
                        kModf = 0x200, kSusp = 0x800, kTxc = 0x1000;
constexpr std::uint32_t kMaster = 1U << 22, kSsm = 1U << 26, kCpha = 1U << 24, kCpol = 1U << 25, kLsbFirst = 1U << 23;
}  // namespace

// The 3-bit code in CFG1 selects a power-of-two divider: code 0 gives 2 << 0 = 2, code 7 gives 2
// << 7 = 256. The result stays cached until CFG1 is written or clock_changed() is called.
void Spi::compute_bit_ticks() const {
  const std::uint64_t div = 2ULL << ((cfg1_ >> 28) & 7);
  bit_ticks_ = ticks_for(div, ctx_.clocks.spi123);
  bit_ticks_valid_ = true;
}

std::uint32_t Spi::sr() const {
  if (!spe()) return kTxp | kTxc | (flags_ & (kModf | kEot | kTxtf | kOvr | kSusp));
  std::uint32_t v = flags_;
  // RXP and TXP work in packets, not frames: with a field value of 3 a packet is 4 frames, so RXP
  // needs 4 received and TXP needs at most 12 of the 16 places taken.
  const std::size_t packet = ((cfg1_ >> 5) & 0xF) + 1;
  if (rx_.size() >= packet) v |= kRxp;
  if (tx_.size() + packet <= kFifoFrames) v |= kTxp;
  if ((v & kRxp) && (v & kTxp)) v |= kDxp;
  const bool idle = tx_.empty() && frame_done_at_ == kNever;
  // A sized transfer is complete once EOT is latched; an endless one (TSIZE 0) whenever nothing is
  // queued or on the wire.
  if (tsize() != 0 ? (flags_ & kEot) != 0 : idle) v |= kTxc;
  v |= static_cast<std::uint32_t>(std::min<std::size_t>(rx_.size(), 3)) << 13;  // RXPLVL
  const std::uint32_t left = tsize() > done_ ? tsize() - done_ : 0;
  return v | (left << 16);
}

// Reports only changes of level to the interrupt controller, so it must run after anything that
// alters the flags, the FIFOs, IER or SPE.
void Spi::update_line() {
  const bool level = ier_ != 0 && spe() && (sr() & ier_ & 0x7FF) != 0;
  if (level != line_) {
    line_ = level;
    ctx_.irq_line(kIrq, level);
  }
}

// A master whose software slave select (SSI) is low sees another master
// driving the bus and faults at once.
bool Spi::mode_fault() {
  if (!(cfg2_ & kMaster) || !(cfg2_ & kSsm) || (cr1_ & kSsi)) return false;
  ctx_.diagnostic("spi2", "mode fault: master with SSM = 1 and SSI = 0");
  flags_ |= kModf;
  cr1_ &= ~kSpe;
  return true;
}

// Runs after SPE has been stored in CR1, so refusing means clearing it again. Callers must test
// spe() afterwards.
void Spi::enable() {
  if (flags_ & kModf) {
    ctx_.diagnostic("spi2", "SPE set while MODF is set (ignored)");
    cr1_ &= ~kSpe;
    return;
  }
  if (mode_fault()) return;
  tx_.clear();
  rx_.clear();
  queued_ = done_ = 0;
  first_frame_ = true;
  flags_ &= ~(kEot | kTxtf | kOvr | kSusp);
  if (wire_) wire_->spi_enabled(ctx_.now, (cfg2_ & kCpol) != 0);
}

void Spi::disable() {
  // Everything stops; the FIFOs are flushed.
  tx_.clear();
  rx_.clear();
  // The observer was told of this frame's start but will never get its end, so it has to hear that
  // the frame was dropped.
  if (wire_ && frame_done_at_ != kNever) wire_->spi_frame_dropped();
  frame_done_at_ = kNever;
  cr1_ &= ~kCstart;
  ctx_.events_moved();
}

// Does nothing unless a frame can start now, so callers may use it freely after any change. Only
// one frame is on the wire at a time.
void Spi::try_start_frame() {
  if (!spe() || !(cr1_ & kCstart) || frame_done_at_ != kNever || tx_.empty()) return;
  if (tsize() != 0 && done_ >= tsize()) return;
  const Ticks bit = bit_ticks();
  if (bit == kNever) {
    ctx_.diagnostic("spi2", "transfer started with no kernel clock (PLL1 Q off)");
    return;
  }
  const Ticks gap = gap_before_next(bit);
  first_frame_ = false;
  shifting_ = tx_.front();
  tx_.pop_front();
  // Counts from ctx_.now, which advance sets to the end of the previous frame when frames follow
  // each other.
  frame_start_ = ctx_.now + gap;
  frame_done_at_ = frame_start_ + frame_bits() * bit;
  if (wire_) wire_->spi_frame_started(frame_start_);
  ctx_.events_moved();
}

// The frame in shifting_ to every device but in the usual case of one
// (offer_to_devices); what MISO carried.
std::uint32_t Spi::offer_to_all_devices() {
  // The 64-bit one keeps the shift defined for 32-bit frames; 8 bits give 0xFF.
  std::uint32_t miso = (1ULL << frame_bits()) - 1;  // the line floats high
  if (frame_bits() == 8) {
    int takers = 0;
    for (SpiDevice* d : devices_) {
      std::uint8_t in = 0xFF;
      if (d->spi_exchange(static_cast<std::uint8_t>(shifting_), in, frame_start_)) {
        if (++takers == 1) miso = in;
      }
    }
    if (takers > 1) ctx_.diagnostic("spi2", "byte taken by two devices at once");
  } else if (!devices_.empty()) {
    ctx_.diagnostic("spi2", "frame size other than 8 bits: not offered to the devices");
  }
  return miso;
}

Ticks Spi::quiet_frame_end(Ticks t) const {
  Ticks gap = 0, later_gap = 0, frame = 0;
  if (!quiet_timing(gap, later_gap, frame)) return kNever;
  return t + gap + frame;
}

void Spi::advance(Ticks now) {
  ++epoch_;
  bool changed = false;
  while (frame_done_at_ <= now) {
    const Ticks done_at = frame_done_at_;
    // Cleared first, because try_start_frame below refuses while a frame is pending. The loop then
    // catches up on each frame that ended by `now`.
    frame_done_at_ = kNever;
    const std::uint32_t miso = offer_to_devices();
    if (wire_) {
      wire_->spi_frame({frame_start_, (done_at - frame_start_) / frame_bits(), frame_bits(), shifting_, miso,
                        (cfg2_ & kCpol) != 0, (cfg2_ & kCpha) != 0, (cfg2_ & kLsbFirst) != 0});
    }
    ++frames_total_;
    ++done_;
    // On overrun the new frame is lost and the older ones stay, yet it still counts towards TSIZE.
    if (rx_.size() < kFifoFrames) rx_.push_back(miso); else flags_ |= kOvr;
    if (tsize() != 0 && done_ == tsize()) {
      flags_ |= kEot;
      cr1_ &= ~kCstart;
    }
    changed = true;
    // A suspend request takes effect at a frame boundary. CSTART must fall before try_start_frame
    // below, or one more frame would go out.
    if (cr1_ & kCsusp) {
      cr1_ &= ~(kCstart | kCsusp);
      flags_ |= kSusp;
    }
    const Ticks save = ctx_.now;
    ctx_.now = done_at;  // the next frame follows this one directly
    try_start_frame();
    ctx_.now = save;
  }
  if (changed) {
    ctx_.events_moved();
    update_line();
  }
}

std::uint32_t Spi::read(std::uint32_t off, unsigned size, bool side_effects) {
  if (side_effects) ++epoch_;
  switch (off) {
    case kCr1: return cr1_;
    case kCr2: return cr2_;
    case kCfg1: return cfg1_;
    case kCfg2: return cfg2_;
    case kIer: return ier_;
    case kSr: return sr();
    case kRxdr: {
      if (!spe()) return 0;
      // The access width decides how many frames leave the FIFO.
      const unsigned per = frame_bytes();
      // An access narrower than a frame, such as a byte read of 16-bit frames (1 >> 1 = 0), still
      // takes one.
      const unsigned frames = frames_in(size) ? frames_in(size) : 1;
      std::uint32_t v = 0;
      // A read without side effects shows the oldest frame only and pops nothing.
      if (!side_effects) return rx_.empty() ? 0 : rx_.front();
      if (rx_.size() < frames) ctx_.diagnostic("spi2", "RXDR read with too few frames received");
      for (unsigned i = 0; i < frames && !rx_.empty(); ++i) {
        // The oldest frame lands in the lowest bytes: 0x12 then 0x34, read as a halfword, give
        // 0x3412.
        v |= rx_.front() << (8 * per * i);
        rx_.pop_front();
      }
      update_line();
      return v;
    }
    case kCrcpoly: return crcpoly_;
    case kUdrdr: return udrdr_;
    case kI2scfgr: return i2scfgr_;
    default: return 0;
  }
}

void Spi::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask, unsigned size) {
  ++epoch_;
  switch (off) {
    case kCr1: {
      const std::uint32_t old = cr1_;
      std::uint32_t n = merge(cr1_, value, mask) & 0x1FF01;
      // Tested against the old SPE, so a single write setting both bits enables the unit but
      // starts nothing.
      if (!(old & kSpe) && (n & kCstart)) n &= ~kCstart;  // CSTART needs SPE
      cr1_ = n;
      if (!(old & kSpe) && spe()) enable();
      if ((old & kSpe) && !spe()) disable();
      // Catches SSI being cleared while running. A fault found inside enable() has already cleared
      // SPE, so it is not reported twice.
      if (spe() && mode_fault()) disable();
      try_start_frame();
      break;
    }
    case kCr2:
      if (spe()) {
        ctx_.diagnostic("spi2", "CR2 (TSIZE) written while SPE = 1 (ignored)");
        break;
      }
      cr2_ = merge(cr2_, value, mask) & 0xFFFF;
      break;
    case kCfg1:
    case kCfg2:
    case kCrcpoly:
    case kUdrdr:
      if (spe()) {
        ctx_.diagnostic("spi2", "configuration written while SPE = 1 (ignored)");
        break;
      }
      if (off == kCfg1) {
        cfg1_ = merge(cfg1_, value, mask) & 0x70DFFFFF;
        bit_ticks_valid_ = false;
      }
      if (off == kCfg2) cfg2_ = merge(cfg2_, value, mask) & 0xF7FE80FF;
      if (off == kCrcpoly) crcpoly_ = merge(crcpoly_, value, mask);
      if (off == kUdrdr) udrdr_ = merge(udrdr_, value, mask);
      break;
    case kIer: ier_ = merge(ier_, value, mask) & 0x7FF; break;
    // Writing 1 clears a latched flag; bits outside EOT to SUSP are ignored.
    case kIfcr: flags_ &= ~((value & mask) & 0xFF8); break;
    case kTxdr: {
      if (!spe()) {
        ctx_.diagnostic("spi2", "TXDR written while SPE = 0 (dropped)");
        break;
      }
      const unsigned per = frame_bytes();
      if (size < per) {
        ctx_.diagnostic("spi2", "TXDR access narrower than the frame");
        break;
      }
      const std::uint32_t v = value & mask;
      // The extra top bit keeps the count defined for a zero mask. A byte written at offset 1 of
      // the word has mask 0xFF00, so shift is 8.
      const unsigned shift = __builtin_ctz(mask | 0x80000000U);  // lowest byte lane written
      const unsigned frames = frames_in(size);
      for (unsigned i = 0; i < frames; ++i) {
        if (tx_.size() >= kFifoFrames) {
          ctx_.diagnostic("spi2", "TXDR written with the TX FIFO full (dropped)");
          break;
        }
        // Four-byte frames are split off because shifting a 32-bit one by 32 is undefined.
        const std::uint32_t frame_mask = per == 4 ? 0xFFFFFFFFU : (1U << (8 * per)) - 1;
        tx_.push_back((v >> (shift + 8 * per * i)) & frame_mask & ((1ULL << frame_bits()) - 1));
        ++queued_;
      }
      // TXTF means all TSIZE frames have been queued, not sent.
      if (tsize() != 0 && queued_ >= tsize()) flags_ |= kTxtf;
      try_start_frame();
      break;
    }
    case kI2scfgr:
      if (!spe()) i2scfgr_ = merge(i2scfgr_, value, mask);
      break;
    default: break;
  }
  update_line();
}

}  // namespace vboard
