/*
 * Runs one debugging session from the first packet to the outcome that ends it. Bytes from the
 * link go through the decoder into a queue; run() takes one packet at a time, handle() acts on the
 * target, and the reply goes out through send_packet, which keeps it for a resend. While the
 * target runs, the same thread comes back in through stop_requested(), which reads the link and
 * may queue packets, but these wait until resume() returns. The flags closed_, interrupt_ and
 * kill_requested_ carry what was read there back to the target and the main loop.
 */
#include "gdb_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gdb_protocol.h"

namespace vboard::cpu {
namespace {

using namespace std::string_view_literals;

// Largest packet either side sends; GDB sizes its memory reads and its
// flash writes from it.
constexpr std::size_t packet_size = 0x4000;
// Memory bytes that fit a reply as hex.
constexpr std::size_t max_memory_reply = (packet_size - 16) / 2;
// The one thread GDB sees.
constexpr std::string_view thread_id = "1";
// How often, at most, a running target's stop_requested() looks at the
// link: often enough for a prompt Ctrl-C, rarely enough to cost nothing.
constexpr auto poll_interval = std::chrono::milliseconds(1);

// Signal numbers as stop replies carry them, in two hex digits: sigsegv goes out as "0b".
constexpr int sigint = 2;
constexpr int sigtrap = 5;
constexpr int sigsegv = 11;

// Keeps the low eight bits only, so -1 becomes "ff".
std::string hex_byte(unsigned value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(value);
  return gdb::to_hex(std::span(&byte, 1));
}

std::string hex_number(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// "addr,len" as m, M, X, Z, vFlash and qXfer write them.
struct Range {
  std::uint64_t addr;
  std::uint64_t len;
};
// Splits at the first comma, and both sides must be plain hex: "8000,10" gives address 0x8000 and
// length 16.
std::optional<Range> parse_range(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto addr = gdb::parse_hex_number(text.substr(0, comma));
  const auto len = gdb::parse_hex_number(text.substr(comma + 1));
  if (!addr || !len) return std::nullopt;
  return Range{*addr, *len};
}

// The range inside the 32-bit address space; nullopt if it starts outside.
// With `whole`, it must also end inside.
std::optional<Range> clip(std::optional<Range> range, bool whole = false) {
  constexpr std::uint64_t space = std::uint64_t{1} << 32;
  if (!range || range->addr >= space) return std::nullopt;
  // Written as a subtraction because addr + len could wrap around 64 bits and look small.
  if (whole && range->len > space - range->addr) return std::nullopt;
  // Address 0xfffffff0 with length 0x20 is shortened to 0x10 here; with `whole` it was refused
  // above.
  range->len = std::min(range->len, space - range->addr);
  return range;
}

std::string memory_map_xml(const std::vector<MemoryArea>& areas) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
      "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
      "<memory-map>\n";
  for (const MemoryArea& a : areas) {
    const std::string span = "start=\"0x" + hex_number(a.base) + "\" length=\"0x" + hex_number(a.size) + "\"";
    if (a.kind == MemoryArea::Kind::Flash) {
      xml += "<memory type=\"flash\" " + span + "><property name=\"blocksize\">0x" + hex_number(a.block) +
             "</property></memory>\n";
    } else {
      xml += "<memory type=\"ram\" " + span + "/>\n";
    }
  }
  xml += "</memory-map>\n";
  return xml;
}

// One client's session. It holds references, so the target and the link must outlive it.
class Session {
 public:
  Session(GdbTarget& target, GdbLink& link) : target_(target), link_(link) {
    const auto& regs = target_.registers();
    for (std::size_t n = 0; n < regs.size(); ++n) {
      // Without a register of this name pc_index_ stays empty: set_pc then fails, and stop replies
      // name no breakpoint type.
      if (regs[n].name == "pc") pc_index_ = n;
    }
  }

  GdbOutcome run() {
    while (true) {
      const auto packet = next_packet();
      if (!packet) {
        target_.detach();
        return GdbOutcome::Disconnected;
      }
      // Looked at before closed_: a detach or kill whose OK could not be sent still counts as what
      // it was, and the target is not detached a second time.
      if (const auto outcome = handle(*packet)) return *outcome;
      if (closed_) {
        target_.detach();
        return GdbOutcome::Disconnected;
      }
    }
  }

 private:
  // --- bytes in and out -------------------------------------------------

  void send_raw(std::string_view bytes) {
    // A failed send only marks the session closed, and later sends do nothing. Callers need no
    // check of their own; run() and resume() notice the flag.
    if (!closed_ && !link_.send(bytes)) closed_ = true;
  }

  void send_packet(std::string_view data) {
    // Kept in framed form, so a resend after '-' repeats the same bytes, checksum included.
    last_sent_ = gdb::frame(data);
    send_raw(last_sent_);
  }

  void receive(bool blocking) {
    if (closed_) return;
    std::string bytes;
    if (link_.receive(bytes, blocking) == GdbLink::Read::Closed) closed_ = true;
    // Runs after a close as well, so bytes the link handed over with it are still decoded.
    consume(bytes);
  }

  void consume(std::string_view bytes) {
    for (char byte : bytes) {
      switch (decoder_.feed(byte)) {
        case gdb::PacketDecoder::Event::Packet:
          // The '+' says that the packet arrived whole, not that it was carried out; it goes out
          // even while the target runs and the packet has to wait.
          if (ack_mode_) send_raw("+");
          queue(decoder_.packet());
          break;
        case gdb::PacketDecoder::Event::BadChecksum:
          if (ack_mode_) send_raw("-");
          break;
        case gdb::PacketDecoder::Event::Nack:
          // While the target runs, last_sent_ is the reply to some earlier packet, since the stop
          // reply does not exist yet, so nothing is repeated.
          if (ack_mode_ && !running_) send_raw(last_sent_);
          break;
        case gdb::PacketDecoder::Event::Interrupt:
          interrupt_ = true;
          break;
        case gdb::PacketDecoder::Event::Ack:
        case gdb::PacketDecoder::Event::None:
          break;
      }
    }
  }

  void queue(const std::string& packet) {
    // The flag makes stop_requested() true, so a running target returns and the main loop gets to
    // this packet first.
    if (packet == "k" || packet.starts_with("vKill")) {
      // The way out goes before whatever backlog there is.
      kill_requested_ = true;
      queued_.push_front(packet);
      return;
    }
    // A Ctrl-C followed by a packet came while stopped: it is stale. While
    // the target runs, nothing that follows may undo it.
    if (!running_) interrupt_ = false;
    if (queued_.size() < kMaxQueuedPackets) queued_.push_back(packet);
  }

  std::optional<std::string> next_packet() {
    // Waits for bytes only when nothing is queued. After a close, packets still in the queue are
    // handed out first, and nullopt comes once it is empty.
    while (queued_.empty()) {
      if (closed_) return std::nullopt;
      receive(true);
    }
    std::string packet = std::move(queued_.front());
    queued_.pop_front();
    // Cleared as the packet is taken: after a restart in extended mode, a flag left set would stop
    // the next run at once.
    if (packet == "k" || packet.starts_with("vKill")) kill_requested_ = false;
    return packet;
  }

  // Called by the running target: true once Ctrl-C or a kill came or the
  // client left.
  bool stop_requested() {
    // Tested before the clock, so a stop already asked for is not held back by the poll interval.
    if (interrupt_ || closed_ || kill_requested_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll_ < poll_interval) return false;
    last_poll_ = now;
    link_.turn_away_others();
    // Must not block, as the target waits for this answer before it can go on.
    receive(false);
    return interrupt_ || closed_ || kill_requested_;
  }

  // --- packets ----------------------------------------------------------

  // Handles one packet; a value ends the session.
  std::optional<GdbOutcome> handle(std::string_view p) {
    // An empty reply means "not supported" in this protocol. The early return also protects p[0]
    // and substr(1) below, which need at least one character.
    if (p.empty()) {
      send_packet("");
      return std::nullopt;
    }
    const std::string_view args = p.substr(1);
    switch (p[0]) {
      case '?': send_packet(last_stop_); break;
      case '!':
        extended_ = true;
        send_packet("OK");
        break;
      case 'g': send_packet(read_all_registers()); break;
      case 'G': send_packet(write_all_registers(args)); break;
      case 'p': send_packet(read_one_register(args)); break;
      case 'P': send_packet(write_one_register(args)); break;
      case 'm': send_packet(read_memory(args)); break;
      case 'M': send_packet(write_memory_hex(args)); break;
      case 'X': send_packet(write_memory_binary(args)); break;
      case 'Z': send_packet(breakpoint(args, true)); break;
      case 'z': send_packet(breakpoint(args, false)); break;
      case 'c':
      case 's': {
        // A bare c or s goes on from the current pc. With an address the pc is set first, and if
        // that fails the target stays stopped.
        if (!args.empty() && !set_pc(args)) {
          send_packet("E01");
          break;
        }
        // No OK here: resume() sends the stop reply itself once the target has stopped.
        return resume(p[0] == 's');
      }
      case 'C':
      case 'S': {
        // The signal has no meaning on a bare core; an address may follow.
        const auto semicolon = args.find(';');
        // For "C05;8000", args is "05;8000": the 05 is skipped and the pc becomes 0x8000.
        if (semicolon != std::string_view::npos && !set_pc(args.substr(semicolon + 1))) {
          send_packet("E01");
          break;
        }
        return resume(p[0] == 'S');
      }
      case 'v': return handle_v(p);
      case 'q': send_packet(query(p)); break;
      case 'Q':
        if (p == "QStartNoAckMode") {
          send_packet("OK");
          // From now on consume() sends no '+' or '-' and ignores a '-' from the client. The '+'
          // for this packet already went out when it arrived.
          ack_mode_ = false;
        } else {
          send_packet("");
        }
        break;
      case 'H':  // thread selection: there is one
      case 'T':  // thread alive
        send_packet("OK");
        break;
      case 'R':  // extended-remote restart: no reply
        // The result is dropped because this packet has no reply that could carry a failure.
        if (extended_) restart();
        break;
      case 'k': return kill(false);
      case 'D':
        send_packet("OK");
        target_.detach();
        return GdbOutcome::Detached;
      default: send_packet(""); break;
    }
    return std::nullopt;
  }

  std::optional<GdbOutcome> handle_v(std::string_view p) {
    constexpr auto flash_erase = "vFlashErase:"sv, flash_write = "vFlashWrite:"sv;
    // Offering this list lets GDB use vCont in place of plain c and s.
    if (p == "vCont?") {
      send_packet("vCont;c;C;s;S");
    } else if (p.starts_with("vCont;")) {
      // One thread: the first action is the one that applies to it.
      const char action = p.size() > 6 ? p[6] : '\0';
      if (action == 'c' || action == 'C') return resume(false);
      if (action == 's' || action == 'S') return resume(true);
      send_packet("E01");
    } else if (p.starts_with("vKill")) {
      return kill(true);
    } else if (p.starts_with("vRun")) {
      // The image is the board's: the file name and arguments mean nothing.
      send_packet(extended_ && restart() ? last_stop_ : "E01");
    } else if (p.starts_with(flash_erase)) {
      // Must fit whole: a shortened erase answered with OK would leave the client believing that
      // more was erased.
      const auto range = clip(parse_range(p.substr(flash_erase.size())), true);
      const bool ok = range && target_.flash_erase(static_cast<std::uint32_t>(range->addr),
                                                   static_cast<std::uint32_t>(range->len));
      send_packet(ok ? "OK" : "E01");
    } else if (p.starts_with(flash_write)) {
      const std::string_view rest = p.substr(flash_write.size());
      const auto colon = rest.find(':');
      // An address that does not parse is replaced by all ones in the check below, which clip
      // refuses, so *addr is read only when it holds a value.
      const auto addr = gdb::parse_hex_number(rest.substr(0, std::min(colon, rest.size())));
      const std::string_view data = colon == std::string_view::npos ? ""sv : rest.substr(colon + 1);
      // The decoder has already undone the escapes, so these are the raw bytes. Only the first
      // colon separates, and later ones are data.
      const std::vector<std::uint8_t> bytes(data.begin(), data.end());
      // No bytes: nothing to program, and the target is not asked.
      const bool ok = colon != std::string_view::npos && clip(Range{addr.value_or(~0ULL), bytes.size()}, true) &&
                      (bytes.empty() || target_.flash_write(static_cast<std::uint32_t>(*addr), bytes));
      send_packet(ok ? "OK" : "E01");
    } else if (p == "vFlashDone") {
      target_.flash_done();
      send_packet("OK");
    } else if (p.starts_with("vMustReplyEmpty")) {
      // GDB sends this to learn how an unknown v packet is answered, so the reply has to be empty.
      send_packet("");
    } else {
      send_packet("");
    }
    return std::nullopt;
  }

  // 'k' gets no reply, vKill an OK. In extended mode the session stays and
  // the board starts again, ready for `run`; otherwise the run ends.
  std::optional<GdbOutcome> kill(bool acknowledged) {
    // A restart that fails falls through to the real kill, so the client's request ends the run
    // either way.
    if (extended_ && restart()) {
      if (acknowledged) send_packet("OK");
      return std::nullopt;
    }
    if (acknowledged) send_packet("OK");
    target_.kill();
    return GdbOutcome::Killed;
  }

  bool restart() {
    // On failure last_stop_ is left alone. On success it becomes "T05thread:1;", which vRun sends
    // as its reply and '?' repeats.
    if (!target_.restart()) return false;
    last_stop_ = "T" + hex_byte(sigtrap) + "thread:" + std::string(thread_id) + ";";
    return true;
  }

  std::string query(std::string_view p) {
    if (p.starts_with("qSupported")) {
      // Remembered for stop_reply(), which names the breakpoint type only to a client that
      // announced it can read it.
      client_swbreak_ = p.find("swbreak+") != std::string_view::npos;
      client_hwbreak_ = p.find("hwbreak+") != std::string_view::npos;
      std::string features = "PacketSize=" + hex_number(packet_size) +
                             ";qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+";
      // Offered only when there are areas to describe.
      if (!target_.memory_map().empty()) features += ";qXfer:memory-map:read+";
      return features;
    }
    constexpr auto features_prefix = "qXfer:features:read:"sv, map_prefix = "qXfer:memory-map:read:"sv;
    constexpr auto monitor_prefix = "qRcmd,"sv;
    if (p.starts_with(features_prefix)) {
      // Built on the first request and kept, so a client that reads it in several pieces gets
      // pieces of one text.
      if (description_.empty()) description_ = gdb::target_description(target_.registers());
      return read_object(description_, "target.xml", p.substr(features_prefix.size()));
    }
    if (p.starts_with(map_prefix)) {
      const auto areas = target_.memory_map();
      if (areas.empty()) return "";
      if (memory_map_.empty()) memory_map_ = memory_map_xml(areas);
      // The map has no annex name, so its arguments start with the colon, as in ":0,1000".
      return read_object(memory_map_, "", p.substr(map_prefix.size()));
    }
    if (p.starts_with(monitor_prefix)) return monitor(p.substr(monitor_prefix.size()));
    if (p.starts_with("qAttached")) return "1";  // the run was there first: quitting detaches
    if (p == "qC") return "QC" + std::string(thread_id);
    // The thread list comes in two steps: this gives the single thread, and "l" to the follow-up
    // query ends the list.
    if (p == "qfThreadInfo") return "m" + std::string(thread_id);
    if (p == "qsThreadInfo") return "l";
    return "";
  }

  // qXfer's "annex:offset,length" of one object.
  static std::string read_object(const std::string& object, std::string_view name, std::string_view args) {
    const auto colon = args.find(':');
    if (colon == std::string_view::npos) return "E00";
    if (args.substr(0, colon) != name) return "E00";
    const auto range = parse_range(args.substr(colon + 1));
    // An offset equal to the size is allowed and gives "l" with no data. One beyond it must be
    // refused, because substr would throw.
    if (!range || range->addr > object.size()) return "E00";
    // Framing can double each byte by escaping it. At 8184 bytes, even a fully escaped chunk takes
    // 16368 and stays below packet_size.
    const std::size_t length = std::min<std::uint64_t>(range->len, max_memory_reply);
    const std::string chunk = object.substr(range->addr, length);
    // 'm' promises more and 'l' marks the end. An object of 10000 bytes read in full-size pieces
    // gives "m" with 8184 bytes, then "l" with 1816.
    const bool last = range->addr + chunk.size() >= object.size();
    return (last ? "l" : "m") + chunk;
  }

  // The command's text goes to the client's console as output packets,
  // then OK, or an error when the command failed.
  std::string monitor(std::string_view hex) {
    const auto bytes = gdb::from_hex(hex);
    if (!bytes) return "E01";
    const MonitorReply reply = target_.monitor(std::string(bytes->begin(), bytes->end()));
    // Each byte becomes two hex digits, so a piece holds 4092 bytes: a text of 5000 goes out as
    // 4092 and then 908. These packets leave before the final reply, which the caller sends.
    for (std::size_t at = 0; at < reply.text.size(); at += max_memory_reply / 2) {
      const std::string_view piece = std::string_view(reply.text).substr(at, max_memory_reply / 2);
      send_packet("O" + gdb::to_hex(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())));
    }
    return reply.ok ? "OK" : "E01";
  }

  // --- registers --------------------------------------------------------

  std::vector<std::uint8_t> register_bytes(std::size_t n) {
    std::vector<std::uint8_t> bytes = target_.read_register(n);
    // The packet layout depends on every register having its full width.
    bytes.resize(target_.registers()[n].bits / 8);
    return bytes;
  }

  std::string read_all_registers() {
    std::string out;
    for (std::size_t n = 0; n < target_.registers().size(); ++n) out += gdb::to_hex(register_bytes(n));
    return out;
  }

  std::string write_all_registers(std::string_view hex) {
    const auto bytes = gdb::from_hex(hex);
    const auto& regs = target_.registers();
    std::size_t total = 0;
    for (const GdbRegister& r : regs) total += r.bits / 8;
    // The total is checked before the first write, so a packet of the wrong length changes no
    // register.
    if (!bytes || bytes->size() != total) return "E01";
    std::size_t offset = 0;
    for (std::size_t n = 0; n < regs.size(); ++n) {
      const std::size_t size = regs[n].bits / 8;
      target_.write_register(n, std::span(*bytes).subspan(offset, size));
      offset += size;
    }
    return "OK";
  }

  std::optional<std::size_t> register_number(std::string_view hex) {
    const auto n = gdb::parse_hex_number(hex);
    // The number is hex and counts in list order, as in the target description: "p10" asks for
    // register 16.
    if (!n || *n >= target_.registers().size()) return std::nullopt;
    return static_cast<std::size_t>(*n);
  }

  std::string read_one_register(std::string_view args) {
    const auto n = register_number(args);
    if (!n) return "E01";
    return gdb::to_hex(register_bytes(*n));
  }

  std::string write_one_register(std::string_view args) {
    const auto equals = args.find('=');
    if (equals == std::string_view::npos) return "E01";
    const auto n = register_number(args.substr(0, equals));
    const auto bytes = gdb::from_hex(args.substr(equals + 1));
    // The number is tested before it is used as an index. The value must have the register's exact
    // width, eight hex digits for 32 bits.
    if (!n || !bytes || bytes->size() != target_.registers()[*n].bits / 8) return "E01";
    target_.write_register(*n, *bytes);
    return "OK";
  }

  bool set_pc(std::string_view hex) {
    const auto addr = gdb::parse_hex_number(hex);
    if (!pc_index_ || !addr || *addr > UINT32_MAX) return false;
    const auto value = static_cast<std::uint32_t>(*addr);
    std::vector<std::uint8_t> bytes(target_.registers()[*pc_index_].bits / 8, 0);
    // Lowest byte first: 0x08001234 is written as 34 12 00 08. Bytes beyond the fourth stay zero.
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    target_.write_register(*pc_index_, bytes);
    return true;
  }

  std::optional<std::uint32_t> read_pc() {
    if (!pc_index_) return std::nullopt;
    const auto bytes = register_bytes(*pc_index_);
    std::uint32_t value = 0;
    // The reverse of set_pc: the first byte is the lowest.
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
    return value;
  }

  // --- memory -----------------------------------------------------------

  std::string read_memory(std::string_view args) {
    // A read may run past the top of the address space and is shortened, whereas a write in that
    // position is refused.
    const auto range = clip(parse_range(args));
    if (!range) return "E01";
    const auto addr = static_cast<std::uint32_t>(range->addr);
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(range->len, max_memory_reply));
    if (bytes.empty()) return {};  // nothing to read: the hex of nothing
    if (target_.read_memory(addr, bytes)) return gdb::to_hex(bytes);
    // A read across the end of a region: the bytes up to the hole, as GDB
    // accepts a short reply.
    std::size_t readable = 0;
    // The failed read does not say where the hole is, so single bytes are tried from the start.
    // Sixteen bytes from 0x2000fff8, with the region ending at 0x20010000, give the first eight.
    while (readable < bytes.size() &&
           target_.read_memory(addr + static_cast<std::uint32_t>(readable), std::span(bytes).subspan(readable, 1))) {
      ++readable;
    }
    if (readable == 0) return "E01";
    return gdb::to_hex(std::span(bytes).first(readable));
  }

  std::string write_memory(std::optional<Range> range, std::span<const std::uint8_t> bytes) {
    range = clip(range);
    // Catches two cases at once: a stated length that differs from the data, and a write past the
    // top of the address space. Four bytes at 0xfffffffe are clipped to a length of 2, which no
    // longer matches.
    if (!range || range->len != bytes.size()) return "E01";
    if (bytes.empty()) return "OK";  // GDB probes X with an empty write
    return target_.write_memory(static_cast<std::uint32_t>(range->addr), bytes) ? "OK" : "E01";
  }

  std::string write_memory_hex(std::string_view args) {
    const auto colon = args.find(':');
    if (colon == std::string_view::npos) return "E01";
    const auto bytes = gdb::from_hex(args.substr(colon + 1));
    if (!bytes) return "E01";
    return write_memory(parse_range(args.substr(0, colon)), *bytes);
  }

  std::string write_memory_binary(std::string_view args) {
    const auto colon = args.find(':');
    if (colon == std::string_view::npos) return "E01";
    // Cut at the first colon only, as the data may hold colons of its own. It arrives unescaped
    // and needs no hex decoding.
    const std::string_view data = args.substr(colon + 1);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    return write_memory(parse_range(args.substr(0, colon)), bytes);
  }

  // --- breakpoints, watchpoints and running -----------------------------

  // "type,addr,kind" of Z and z: 0 software and 1 hardware breakpoints,
  // 2 write, 3 read and 4 access watchpoints (kind: the length).
  std::string breakpoint(std::string_view args, bool insert) {
    // An unknown type gets the empty reply, which tells the client it is unsupported, rather than
    // an error.
    if (args.size() < 2 || args[0] < '0' || args[0] > '4' || args[1] != ',') return "";
    // Whatever follows a semicolon is cut off before parsing: "8000,2;..." is read as address
    // 0x8000 and kind 2.
    const auto spec = parse_range(args.substr(2).substr(0, args.substr(2).find(';')));
    if (!spec || spec->addr > UINT32_MAX) return "E01";
    if (args[0] >= '2') {
      constexpr WatchKind kinds[] = {WatchKind::Write, WatchKind::Read, WatchKind::Access};
      if (spec->len == 0 || !clip(spec, true)) return "E01";
      // The digits 2, 3 and 4 pick the entries in order: '3' - '2' is 1, a read watchpoint.
      const WatchKind kind = kinds[args[0] - '2'];
      const auto addr = static_cast<std::uint32_t>(spec->addr), len = static_cast<std::uint32_t>(spec->len);
      const bool ok = insert ? target_.insert_watchpoint(kind, addr, len) : target_.remove_watchpoint(kind, addr, len);
      return ok ? "OK" : "E01";
    }
    const bool hardware = args[0] == '1';
    // Bit 0 is cleared for insertion and removal alike, so 0x8001 and 0x8000 name the same
    // breakpoint, and the address can match an even pc in stop_reply().
    const auto at = static_cast<std::uint32_t>(spec->addr) & ~std::uint32_t{1};
    std::set<std::uint32_t>& set = hardware ? hardware_breaks_ : software_breaks_;
    if (insert) {
      // The target is asked first and the set changed only on success, so the sets list what the
      // target accepted.
      if (!target_.insert_breakpoint(at, hardware)) return "E01";
      set.insert(at);
    } else {
      if (!target_.remove_breakpoint(at, hardware)) return "E01";
      set.erase(at);
    }
    return "OK";
  }

  std::optional<GdbOutcome> resume(bool single_step) {
    // interrupt_ is not cleared at this point: a Ctrl-C read together with the packet that starts
    // the run comes after it and must stop this run.
    running_ = true;
    // Forgets the previous run's poll time.
    last_poll_ = {};
    const StopReason reason = target_.resume(single_step, [this] { return stop_requested(); });
    running_ = false;
    // Cleared whatever the reason for the stop, or a Ctrl-C that came just as a breakpoint was hit
    // would stop the next run too.
    interrupt_ = false;
    if (closed_) {
      // A program that has ended is reported as Exited although the client is gone, and is not
      // detached.
      if (reason.kind == StopReason::Kind::Exited) return GdbOutcome::Exited;
      target_.detach();
      return GdbOutcome::Disconnected;
    }
    // Built only now that the target stands still, since it may read the pc. '?' sends the same
    // text again.
    last_stop_ = stop_reply(reason);
    send_packet(last_stop_);
    // In extended mode the client may `run` again after the end.
    if (reason.kind == StopReason::Kind::Exited && !extended_) return GdbOutcome::Exited;
    return std::nullopt;
  }

  std::string stop_reply(const StopReason& reason) {
    const std::string thread = "thread:" + std::string(thread_id) + ";";
    switch (reason.kind) {
      case StopReason::Kind::Breakpoint: {
        std::string reply = "T" + hex_byte(sigtrap) + thread;
        const auto pc = read_pc();
        // The reason does not say which type was hit, so the pc is looked up in the sets. An
        // address in both counts as software, and one in neither gets a plain "T05thread:1;".
        if (pc && client_swbreak_ && software_breaks_.contains(*pc)) {
          reply += "swbreak:;";
        } else if (pc && client_hwbreak_ && hardware_breaks_.contains(*pc)) {
          reply += "hwbreak:;";
        }
        return reply;
      }
      case StopReason::Kind::Watchpoint: {
        // Indexed by the number of the WatchKind, so these names must keep the order of its
        // values. A write at 0x20000010 is reported as "T05watch:20000010;thread:1;".
        constexpr std::string_view names[] = {"watch", "rwatch", "awatch"};
        return "T" + hex_byte(sigtrap) + std::string(names[static_cast<int>(reason.watch)]) + ":" +
               hex_number(reason.data_addr) + ";" + thread;
      }
      case StopReason::Kind::Step: return "T" + hex_byte(sigtrap) + thread;
      case StopReason::Kind::Interrupted: return "T" + hex_byte(sigint) + thread;
      case StopReason::Kind::Fault: return "T" + hex_byte(sigsegv) + thread;
      // No thread here, as the program is gone: exit code 3 is sent as "W03".
      case StopReason::Kind::Exited: return "W" + hex_byte(static_cast<unsigned>(reason.exit_code));
    }
    // Reached only by a kind outside the cases above, and reported as a plain trap.
    return "T" + hex_byte(sigtrap) + thread;
  }

  GdbTarget& target_;
  GdbLink& link_;
  gdb::PacketDecoder decoder_;
  std::deque<std::string> queued_;  // packets received, not yet handled
  std::string last_sent_;           // for a '-' from the client
  // The answer to '?' before anything has run. The thread number must agree with thread_id.
  std::string last_stop_ = "T" + hex_byte(sigtrap) + "thread:1;";
  std::string description_, memory_map_;
  std::optional<std::size_t> pc_index_;
  // Even addresses, kept by type so that stop_reply() can tell which one the pc stands on.
  std::set<std::uint32_t> software_breaks_;
  std::set<std::uint32_t> hardware_breaks_;
  std::chrono::steady_clock::time_point last_poll_;
  bool ack_mode_ = true;
  bool extended_ = false;
  bool client_swbreak_ = false;
  bool client_hwbreak_ = false;
  bool interrupt_ = false;
  // True while a kill packet waits in the queue.
  bool kill_requested_ = false;
  // Set only inside resume(). It decides whether a queued packet cancels a Ctrl-C and whether '-'
  // is answered.
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace

// The Session lives for this one call, so acknowledgement mode, extended mode and the breakpoint
// sets start afresh for the next client.
GdbOutcome serve_session(GdbTarget& target, GdbLink& link) { return Session(target, link).run(); }

}  // namespace vboard::cpu
