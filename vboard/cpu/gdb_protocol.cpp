/*
 * Turns a debugger's byte stream into packets and replies into bytes. On the way in,
 * PacketDecoder::feed takes one byte at a time, keeps the body as sent, checks its sum and only
 * then undoes the escapes; on the way out, frame escapes first and sums the escaped text, so both
 * directions sum the bytes that travel. The hex helpers give nullopt for bad input, not a partial
 * result. State between calls lives in PacketDecoder alone.
 */
#include "gdb_protocol.h"

#include <algorithm>

namespace vboard::cpu::gdb {
namespace {

constexpr char escape_char = '}';
constexpr std::uint8_t escape_xor = 0x20;
constexpr char hex_digits[] = "0123456789abcdef";

// Gives -1 for a character that is no hex digit, so callers must test the sign before they shift
// the result into a number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool needs_escape(char c) { return c == '#' || c == '$' || c == escape_char || c == '*'; }

std::string unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A '}' as the very last byte has nothing to escape and is kept as it is. Otherwise the next
    // byte is flipped back: '}' then 0x03 gives 0x23, which is '#'.
    if (raw[i] == escape_char && i + 1 < raw.size()) {
      out += static_cast<char>(raw[++i] ^ escape_xor);
    } else {
      out += raw[i];
    }
  }
  return out;
}

// The few characters an XML attribute value cannot hold as they are.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::uint8_t checksum(std::string_view data) {
  std::uint8_t sum = 0;
  for (char c : data) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

std::string frame(std::string_view data) {
  std::string body;
  body.reserve(data.size() + 8);
  for (char c : data) {
    if (needs_escape(c)) {
      body += escape_char;
      body += static_cast<char>(c ^ escape_xor);
    } else {
      body += c;
    }
  }
  // Summed after escaping, because feed sums the body before it unescapes. For "OK", 0x4f + 0x4b
  // is 0x9a, so the result is "$OK#9a".
  const std::uint8_t sum = checksum(body);
  std::string out = "$" + body + "#";
  out += hex_digits[sum >> 4];
  out += hex_digits[sum & 0xf];
  return out;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += hex_digits[b >> 4];
    out += hex_digits[b & 0xf];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return out;
}

std::optional<std::uint64_t> parse_hex_number(std::string_view hex) {
  // Sixteen digits fill 64 bits exactly, so the shifts below never push a digit out. Leading zeros
  // count towards the sixteen.
  if (hex.empty() || hex.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : hex) {
    const int digit = hex_value(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

PacketDecoder::Event PacketDecoder::feed(char byte) {
  switch (state_) {
    case State::Idle:
      if (byte == '$') {
        state_ = State::Body;
        raw_.clear();
        overflow_ = false;
        return Event::None;
      }
      if (byte == '+') return Event::Ack;
      if (byte == '-') return Event::Nack;
      if (byte == '\x03') return Event::Interrupt;
      return Event::None;  // line noise between packets
    case State::Body:
      if (byte == '$') {
        // Never inside a packet (it is escaped there): the packet before
        // it was cut short, and this one starts afresh.
        raw_.clear();
        overflow_ = false;
      } else if (byte == '#') {
        state_ = State::Checksum1;
      } else if (raw_.size() < max_packet) {
        raw_ += byte;
      } else {
        // Extra bytes are dropped but the state stays Body until '#', so the rest of a long packet
        // is not taken for new input.
        overflow_ = true;
      }
      return Event::None;
    case State::Checksum1:
      checksum_high_ = byte;
      state_ = State::Checksum2;
      return Event::None;
    case State::Checksum2: {
      state_ = State::Idle;
      const int high = hex_value(checksum_high_);
      const int low = hex_value(byte);
      // A body cut at the limit fails here even if its sum happens to match. On failure packet_
      // still holds the previous good packet.
      if (overflow_ || high < 0 || low < 0 || checksum(raw_) != (high << 4 | low)) {
        return Event::BadChecksum;
      }
      // The next good packet overwrites packet_, so the caller must take it before feeding on.
      packet_ = unescape(raw_);
      return Event::Packet;
    }
  }
  return Event::None;
}

std::string target_description(const std::vector<GdbRegister>& registers) {
  std::vector<std::string> features;
  for (const GdbRegister& r : registers) {
    if (std::find(features.begin(), features.end(), r.feature) == features.end()) {
      features.push_back(r.feature);
    }
  }
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
      "<target version=\"1.0\">\n"
      "<architecture>arm</architecture>\n";
  for (const std::string& feature : features) {
    xml += "<feature name=\"" + xml_escape(feature) + "\">\n";
    // The number is the index in the whole list, not within the feature: with features A, B, A,
    // the first group holds registers 0 and 2.
    for (std::size_t n = 0; n < registers.size(); ++n) {
      const GdbRegister& r = registers[n];
      if (r.feature != feature) continue;
      xml += "<reg name=\"" + xml_escape(r.name) + "\" bitsize=\"" + std::to_string(r.bits) +
             "\" regnum=\"" + std::to_string(n) + "\" type=\"" + xml_escape(r.type) + "\"/>\n";
    }
    xml += "</feature>\n";
  }
  xml += "</target>\n";
  return xml;
}

}  // namespace vboard::cpu::gdb
