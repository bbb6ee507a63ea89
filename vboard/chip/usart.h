// USART1 without FIFO: a transmit holding register and shift register whose
// timing follows the programmed baud rate, and a receiver fed from the
// console at the character time, with RXNE/ORE semantics.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "context.h"

namespace vboard {

class Usart {
 public:
  static constexpr int kIrq = 37;
  explicit Usart(Context& ctx) : ctx_(ctx) {}
  std::uint32_t read(std::uint32_t off, bool side_effects);
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  Ticks next_event() const;
  void advance(Ticks now);

  void receive(const std::uint8_t* bytes, std::size_t n);  // bytes arriving on RX
  std::size_t pending_rx() const { return line_in_.size(); }  // queued, not yet received
  const std::vector<std::uint8_t>& sent() const { return sent_; }
  // One character on the line in ticks (0 when the USART cannot run).
  Ticks char_ticks() const;

 private:
  bool enabled() const { return cr1_ & 1; }
  void start_tx(std::uint8_t byte);
  void start_rx_if_possible();
  void update_line();
  std::uint32_t isr() const;

  Context& ctx_;
  std::uint32_t cr1_ = 0, cr2_ = 0, cr3_ = 0, brr_ = 0, presc_ = 0, gtpr_ = 0, rtor_ = 0;
  // Transmitter
  bool tdr_full_ = false;
  std::uint8_t tdr_ = 0;
  bool shifting_ = false;
  std::uint8_t shift_ = 0;
  Ticks tx_done_at_ = kNever;
  bool tc_ = true;
  // Receiver
  std::deque<std::uint8_t> line_in_;
  Ticks rx_done_at_ = kNever;
  std::uint8_t rdr_ = 0;
  bool rxne_ = false, ore_ = false, idle_ = false;
  std::vector<std::uint8_t> sent_;
};

}  // namespace vboard
