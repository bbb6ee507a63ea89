// SPI2, the H7 SPI in master mode: transfer size and start, TX/RX FIFOs
// accessed by width, the status flags, the bit rate from the kernel clock,
// and the devices on the bus (each exchanged byte is offered to all).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "context.h"
#include "vboard/spi_wire.h"

namespace vboard {

// A FIFO of frames with a fixed capacity.
template <std::size_t N>
class FrameFifo {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { head_ = count_ = 0; }
  std::uint32_t front() const { return frames_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) % N;
    --count_;
  }
  void push_back(std::uint32_t f) {
    frames_[(head_ + count_) % N] = f;
    ++count_;
  }

 private:
  std::array<std::uint32_t, N> frames_{};
  std::size_t head_ = 0, count_ = 0;
};

class Spi {
 public:
  static constexpr int kIrq = 36;
  static constexpr std::size_t kFifoFrames = 16;
  explicit Spi(Context& ctx) : ctx_(ctx) {}
  std::uint32_t read(std::uint32_t off, unsigned size, bool side_effects);
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask, unsigned size);
  Ticks next_event() const { return frame_done_at_; }
  void advance(Ticks now);
  void attach(SpiDevice* d) {
    devices_.push_back(d);
    ++epoch_;
    run_taker_ = devices_.size() == 1 && d->takes_spi_runs() ? d : nullptr;
    frame_observer_ = run_taker_ ? run_taker_->frame_observer() : nullptr;
  }
  // Sees every frame as it crosses the pins (null: nobody draws the wire).
  void set_wire_observer(SpiWireObserver* o) {
    wire_ = o;
    ++epoch_;
  }
  std::uint64_t frames() const { return frames_total_; }
  // Bit time in ticks at the programmed divider (kNever without a kernel clock).
  Ticks bit_ticks() const {
    if (!bit_ticks_valid_) [[unlikely]] compute_bit_ticks();
    return bit_ticks_;
  }
  void clock_changed() {
    bit_ticks_valid_ = false;
    ++epoch_;
  }

  // The colour panels' byte exchange in one go (the board's fast path),
  // while the unit runs an endless transfer of 8-bit frames with nothing
  // queued, on the wire or received, no interrupt enabled and nobody
  // drawing the wire: the end of the frame of a byte written to TXDR at
  // `t`, or kNever when the fast path does not apply. exchange_quietly then
  // does what the TXDR write, the frame's end and the RXDR read would
  // (the board calls it at the frame's end), and returns the byte received.
  Ticks quiet_frame_end(Ticks t) const;
  // The same conditions, for a run of such exchanges: the idle gap before
  // the next frame written, the gap before each later one, and a frame's
  // length on the wire. False when the fast path does not apply.
  bool quiet_timing(Ticks& gap, Ticks& later_gap, Ticks& frame) const {
    if (!spe() || (cr1_ & (kCstart | kCsusp)) != kCstart || tsize() != 0 || frame_bits() != 8 ||
        frame_done_at_ != kNever || !tx_.empty() || !rx_.empty() || ier_ != 0 || line_ || wire_)
      return false;
    const Ticks bit = bit_ticks();
    if (bit == kNever) return false;
    later_gap = later_gap_bits() * bit;
    gap = gap_before_next(bit);
    frame = 8 * bit;
    return true;
  }
  std::uint8_t exchange_quietly(std::uint8_t tx, Ticks t) {
    // TXDR at t: queued and on the wire after the idle gap (try_start_frame).
    ++queued_;
    frame_start_ = t + gap_before_next(bit_ticks());
    first_frame_ = false;
    shifting_ = tx;
    // Its end (advance): offered to the devices, received; RXDR then takes it.
    const std::uint32_t miso = offer_to_devices();
    ++frames_total_;
    ++done_;
    return static_cast<std::uint8_t>(miso);
  }

  // What quiet_timing and the bit time depend on changes only through the
  // ordinary accesses, the unit's events and its clock: each of those moves
  // this key on, as the first quiet exchange of a transfer does (it has a
  // gap of its own). While the key stays, quiet_timing gives what it gave.
  std::uint64_t quiet_key() const { return epoch_ << 1 | (first_frame_ ? 1 : 0); }

  // exchange_quietly for `count` (1 to kFifoFrames) bytes whose received
  // bytes are dropped, going on the wire at `starts` (written at t, a byte
  // starts after the gap quiet_timing gives for it), when the lone device
  // takes runs; false (nothing done) otherwise.
  bool write_run_quietly(const std::uint8_t* tx, const Ticks* starts, unsigned count) {
    if (run_taker_ == nullptr) return false;
    take_run_quietly(tx, starts, count);
    run_taker_->spi_write_run(tx, starts, count);
    return true;
  }
  // The lone device's side of the port, when it takes its frames' pin
  // writes with the bytes (SpiDevice::frame_observer); null otherwise.
  PortObserver* frame_observer() const { return frame_observer_; }
  // write_run_quietly with the frame's pin writes, for the frame observer.
  void write_frame_quietly(const SpiFramePins& pins, std::uint16_t watched, const std::uint8_t* tx,
                           const Ticks* starts, unsigned count) {
    take_run_quietly(tx, starts, count);
    run_taker_->spi_write_frame(pins, watched, tx, starts, count);
  }

 private:
  bool spe() const { return cr1_ & 1; }
  unsigned frame_bits() const { return (cfg1_ & 0x1F) + 1; }
  // Bytes of a data-register access that one frame takes.
  unsigned frame_bytes() const { return frame_bits() <= 8 ? 1 : frame_bits() <= 16 ? 2 : 4; }
  // Frames in an access of `size` bytes (frame_bytes() is a power of two:
  // a shift, not a division, on every data register access).
  unsigned frames_in(unsigned size) const { return size >> (frame_bytes() >> 1); }
  std::uint32_t tsize() const { return cr2_ & 0xFFFF; }
  bool mode_fault();
  void enable();
  void disable();
  void try_start_frame();
  std::uint32_t sr() const;
  void update_line();
  // The frame in shifting_ to every device; what MISO carried.
  std::uint32_t offer_to_devices() {
    if (frame_bits() == 8 && devices_.size() == 1) {
      // The usual bus: one device (the colour module's router) takes every byte.
      std::uint8_t in = 0xFF;
      return devices_.front()->spi_exchange(static_cast<std::uint8_t>(shifting_), in, frame_start_) ? in : 0xFF;
    }
    return offer_to_all_devices();
  }
  std::uint32_t offer_to_all_devices();
  // What exchange_quietly does for each of a run's bytes, but offering it.
  void take_run_quietly(const std::uint8_t* tx, const Ticks* starts, unsigned count) {
    first_frame_ = false;
    queued_ += count;
    frames_total_ += count;
    done_ += count;
    frame_start_ = starts[count - 1];
    shifting_ = tx[count - 1];
  }
  void compute_bit_ticks() const;
  // The idle bits before a frame goes on the wire (CFG2): MSSI before the
  // first of a transfer, MIDI between the later ones.
  unsigned later_gap_bits() const { return (cfg2_ >> 4) & 0xF; }
  Ticks gap_before_next(Ticks bit) const { return (first_frame_ ? cfg2_ & 0xF : later_gap_bits()) * bit; }
  static constexpr std::uint32_t kCstart = 1U << 9, kCsusp = 1U << 10;  // CR1

  Context& ctx_;
  std::uint32_t cr1_ = 0, cr2_ = 0, cfg1_ = 0x00070007, cfg2_ = 0, ier_ = 0;
  std::uint32_t crcpoly_ = 0x107, udrdr_ = 0, i2scfgr_ = 0;
  FrameFifo<kFifoFrames> tx_, rx_;  // pushes are guarded by size() < kFifoFrames
  std::uint32_t flags_ = 0;       // EOT, TXTF, OVR, MODF, SUSP ... as in SR
  std::uint32_t queued_ = 0;      // frames written to TXDR in this transfer
  std::uint32_t done_ = 0;        // frames exchanged in this transfer
  bool first_frame_ = true;       // MSSI delay before the first frame
  Ticks frame_done_at_ = kNever;  // the frame on the wire ends
  Ticks frame_start_ = 0;
  std::uint32_t shifting_ = 0;
  std::vector<SpiDevice*> devices_;
  SpiDevice* run_taker_ = nullptr;  // the lone device, if it takes runs
  PortObserver* frame_observer_ = nullptr;
  SpiWireObserver* wire_ = nullptr;
  std::uint64_t frames_total_ = 0;
  std::uint64_t epoch_ = 0;  // quiet_key()
  bool line_ = false;
  mutable Ticks bit_ticks_ = 0;
  mutable bool bit_ticks_valid_ = false;
};

}  // namespace vboard
