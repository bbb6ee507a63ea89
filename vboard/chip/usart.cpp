/*
 * Simulates a serial port one whole character at a time. A transmitted byte goes to the shift
 * register, or waits in the holding register while that is busy, and is appended to the sent bytes
 * when its time is up. Incoming bytes queue on the line and reach the receive register one
 * character time apart. next_event() reports the earlier of the two completion times, and
 * advance() carries out what is due. Status bits and the interrupt level are derived from the same
 * few flags.
 */
#include "usart.h"

#include <algorithm>

namespace vboard {
namespace {
constexpr std::uint32_t kCr1 = 0x00, kCr2 = 0x04, kCr3 = 0x08, kBrr = 0x0C, kGtpr = 0x10,
                        kRtor = 0x14, kRqr = 0x18, kIsr = 0x1C, kIcr = 0x20, kRdr = 0x24,
                        kTdr = 0x28, kPresc = 0x2C;
constexpr std::uint32_t kRe = 4, kTe = 8, kIdleIe = 1U << 4, kRxneIe = 1U << 5,
                        kTcIe = 1U << 6, kTxeIe = 1U << 7, kOver8 = 1U << 15;
constexpr std::uint32_t kOre = 1U << 3, kIdle = 1U << 4, kRxne = 1U << 5, kTc = 1U << 6,
                        kTxe = 1U << 7;
constexpr unsigned kPrescDiv[16] = {1, 2, 4, 6, 8, 10, 12, 16, 32, 64, 128, 256, 256, 256, 256, 256};
}  // namespace

Ticks Usart::char_ticks() const {
  const std::uint64_t kernel = ctx_.clocks.usart16 / kPrescDiv[presc_ & 0xF];
  // Zero tells the callers that no character can be timed, and also keeps the division below from
  // having a zero divisor.
  if (kernel == 0 || brr_ < 16) return 0;
  // Baud = kernel / USARTDIV (x16) or 2 * kernel / USARTDIV (x8).
  std::uint64_t usartdiv = brr_ & 0xFFFF;
  std::uint64_t oversampling_num = 1;
  if (cr1_ & kOver8) {
    // In x8 mode the low three bits are stored shifted right by one, so they are moved back: BRR
    // 0x115 gives 0x110 | 0xA = 0x11A.
    usartdiv = (brr_ & 0xFFF0) | ((brr_ & 7) << 1);
    oversampling_num = 2;
  }
  // M1 is bit 28 and M0 is bit 12; together they form a two-bit code, in which 1 means nine data
  // bits and 2 means seven.
  const unsigned m = ((cr1_ >> 27) & 2) | ((cr1_ >> 12) & 1);
  const unsigned data_bits = m == 1 ? 9 : m == 2 ? 7 : 8;
  // Stop bits in halves: 1, 0.5, 2, 1.5.
  static constexpr unsigned kStopHalves[4] = {2, 1, 4, 3};
  // Counting in half bits keeps 0.5 and 1.5 stop bits whole. Eight data bits and one stop bit give
  // 2 * 9 + 2 = 20 halves; with BRR 556 at 64 MHz that is 20 * 556 / 128000000 s, about 86.9 us.
  const unsigned halves = 2 * (1 + data_bits) + kStopHalves[(cr2_ >> 12) & 3];
  // ticks = halves/2 * usartdiv / (oversampling_num * kernel) seconds
  return ticks_for(halves * usartdiv, 2 * oversampling_num * kernel);
}

std::uint32_t Usart::isr() const {
  if (!enabled()) return kTxe | kTc;
  std::uint32_t v = 0;
  if (ore_) v |= kOre;
  if (idle_) v |= kIdle;
  if (rxne_) v |= kRxne;
  if (tc_) v |= kTc;
  if (!tdr_full_) v |= kTxe;
  if (rx_done_at_ != kNever) v |= 1U << 16;  // BUSY
  if (cr1_ & kTe) v |= 1U << 21;             // TEACK
  if (cr1_ & kRe) v |= 1U << 22;             // REACK
  return v;
}

void Usart::update_line() {
  bool level = false;
  if (enabled()) {
    // The receive enable covers overrun as well, so reading RDR alone does not lower the line
    // while ORE is set; that takes a clear through ICR or disabling the port.
    level = ((cr1_ & kRxneIe) && (rxne_ || ore_)) || ((cr1_ & kTxeIe) && !tdr_full_) ||
            ((cr1_ & kTcIe) && tc_) || ((cr1_ & kIdleIe) && idle_) || ((cr3_ & 1) && ore_);
  }
  ctx_.irq_line(kIrq, level);
}

std::uint32_t Usart::read(std::uint32_t off, bool side_effects) {
  switch (off) {
    case kCr1: return cr1_;
    case kCr2: return cr2_;
    case kCr3: return cr3_;
    case kBrr: return brr_;
    case kGtpr: return gtpr_;
    case kRtor: return rtor_;
    case kIsr: return isr();
    case kRdr: {
      const std::uint8_t v = rdr_;
      // Without side effects the byte can be looked at and still be waiting for the firmware.
      if (side_effects && rxne_) {
        rxne_ = false;
        update_line();
      }
      return v;
    }
    case kTdr: return tdr_;
    case kPresc: return presc_;
    default: return 0;
  }
}

void Usart::start_tx(std::uint8_t byte) {
  const Ticks t = char_ticks();
  if (t == 0) {
    ctx_.diagnostic("usart1", "byte written while the baud rate is not set (dropped)");
    return;
  }
  shifting_ = true;
  shift_ = byte;
  // Transmission is complete again only when advance() finds the holding register empty at the end
  // of a character.
  tc_ = false;
  tx_done_at_ = ctx_.now + t;
  ctx_.events_moved();
}

void Usart::start_rx_if_possible() {
  // A character already under way keeps its end time; starting again would push it back with each
  // new arrival.
  if (rx_done_at_ != kNever || line_in_.empty()) return;
  // The bytes stay queued while the receiver is off, and a later CR1 write tries again.
  if (!enabled() || !(cr1_ & kRe)) return;
  const Ticks t = char_ticks();
  if (t == 0) return;
  rx_done_at_ = ctx_.now + t;
  ctx_.events_moved();
}

void Usart::receive(const std::uint8_t* bytes, std::size_t n) {
  line_in_.insert(line_in_.end(), bytes, bytes + n);
  start_rx_if_possible();
}

Ticks Usart::next_event() const { return std::min(tx_done_at_, rx_done_at_); }

void Usart::advance(Ticks now) {
  bool changed = false;
  while (tx_done_at_ <= now) {
    sent_.push_back(shift_);
    const Ticks done = tx_done_at_;
    shifting_ = false;
    tx_done_at_ = kNever;
    if (tdr_full_) {
      tdr_full_ = false;
      const Ticks t = char_ticks();
      shifting_ = true;
      shift_ = tdr_;
      // Timed from the end of the last character, not from now, so a late call to advance() adds
      // no gap between characters.
      tx_done_at_ = t == 0 ? kNever : done + t;
    } else {
      tc_ = true;
    }
    changed = true;
  }
  while (rx_done_at_ <= now) {
    const Ticks done = rx_done_at_;
    // The queue cannot be empty here: a completion time is set only while a byte waits, and bytes
    // are removed only at completion.
    const std::uint8_t byte = line_in_.front();
    line_in_.pop_front();
    if (!rxne_) {
      rdr_ = byte;
      rxne_ = true;
    } else if (cr3_ & (1U << 12)) {  // OVRDIS: the new byte replaces the old one
      rdr_ = byte;
    } else {
      ore_ = true;  // RDR keeps the first byte; this one is lost
    }
    rx_done_at_ = kNever;
    if (!line_in_.empty()) {
      const Ticks t = char_ticks();
      // With 100 ticks a character and a first end at 1000, a call at 1250 takes in the bytes
      // ending at 1000, 1100 and 1200, provided that many are queued.
      rx_done_at_ = t == 0 ? kNever : done + t;
    }
    changed = true;
  }
  if (changed) {
    ctx_.events_moved();
    update_line();
  }
}

void Usart::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  switch (off) {
    case kCr1: {
      const std::uint32_t n = merge(cr1_, value, mask);
      const bool was_enabled = enabled();
      cr1_ = n;
      // Only the change from enabled to disabled resets the state. The line queue is kept, so a
      // byte cut off in reception is received afresh, for a full character time, once the port is
      // enabled again.
      if (was_enabled && !enabled()) {
        // Disabling stops at once and resets the status flags.
        tdr_full_ = shifting_ = false;
        tx_done_at_ = rx_done_at_ = kNever;
        tc_ = true;
        rxne_ = ore_ = idle_ = false;
        ctx_.events_moved();
      }
      start_rx_if_possible();
      break;
    }
    case kCr2: cr2_ = merge(cr2_, value, mask); break;
    case kCr3: cr3_ = merge(cr3_, value, mask); break;
    case kBrr: brr_ = merge(brr_, value, mask) & 0xFFFF; break;
    case kGtpr: gtpr_ = merge(gtpr_, value, mask) & 0xFFFF; break;
    case kRtor: rtor_ = merge(rtor_, value, mask); break;
    case kPresc: presc_ = merge(presc_, value, mask) & 0xF; break;
    case kRqr:
      if ((value & mask) & (1U << 3)) rxne_ = false;  // RXFRQ: flush the received byte
      break;
    case kIcr: {
      const std::uint32_t v = value & mask;
      if (v & kOre) ore_ = false;
      if (v & kIdle) idle_ = false;
      if (v & kTc) tc_ = false;
      break;
    }
    case kTdr: {
      if (!enabled() || !(cr1_ & kTe)) {
        ctx_.diagnostic("usart1", "TDR written with the transmitter off (dropped)");
        break;
      }
      const std::uint8_t byte = static_cast<std::uint8_t>(value & mask);
      // An idle shift register takes the byte directly and TXE stays set. Otherwise the byte waits
      // in TDR, with TXE clear, until advance() moves it on.
      if (!shifting_) {
        start_tx(byte);
      } else {
        if (tdr_full_) ctx_.diagnostic("usart1", "TDR overwritten before it was sent");
        tdr_ = byte;
        tdr_full_ = true;
      }
      break;
    }
    default: break;  // ISR and RDR are read-only
  }
  // Any of these writes may change an enable bit or a flag, so the level is worked out once for
  // all of them.
  update_line();
}

}  // namespace vboard
