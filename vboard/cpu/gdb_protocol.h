// The byte level of GDB's remote serial protocol: packet framing
// ($data#cs), the binary escape, hex encoding, and the target description
// the server sends for its register list. No sockets here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gdb_target.h"

namespace vboard::cpu::gdb {

// Sum of the bytes modulo 256, as the two hex digits after '#' carry it.
std::uint8_t checksum(std::string_view data);

// "$data#cs" with '#', '$', '}' and '*' escaped ('}' then byte ^ 0x20), so
// binary replies survive the framing and nothing reads as run-length.
std::string frame(std::string_view data);

std::string to_hex(std::span<const std::uint8_t> bytes);
// Two hex digits per byte; nullopt on an odd length or a non-hex digit.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex);
// A hex number as the packets' addresses and lengths are written; nullopt
// on anything else (empty, a stray character, more than 64 bits).
std::optional<std::uint64_t> parse_hex_number(std::string_view hex);

// Splits the incoming byte stream into events: whole packets (escapes
// undone), acks, and the interrupt byte (0x03) sent outside a packet.
class PacketDecoder {
 public:
  enum class Event {
    None,         // byte consumed, nothing complete yet
    Packet,       // a packet with a good checksum: take it with packet()
    BadChecksum,  // a packet arrived damaged (or too long): ask again
    Ack,          // '+'
    Nack,         // '-': the last reply must be sent again
    Interrupt,    // 0x03 outside a packet
  };

  // Longest packet body accepted; longer ones are dropped as damaged so a
  // misbehaving client cannot grow the buffer without end.
  static constexpr std::size_t max_packet = 1u << 16;

  Event feed(char byte);
  const std::string& packet() const { return packet_; }

 private:
  enum class State { Idle, Body, Checksum1, Checksum2 };
  State state_ = State::Idle;
  std::string raw_;     // between '$' and '#', as sent (checksummed form)
  std::string packet_;  // the last complete packet, escapes undone
  char checksum_high_ = 0;
  bool overflow_ = false;
};

// target.xml for GDB: the registers grouped into their features in list
// order, each with its GDB number, so 'g' and 'p' follow the same order.
std::string target_description(const std::vector<GdbRegister>& registers);

}  // namespace vboard::cpu::gdb
