#include "gdb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "gdb_protocol.h"

namespace vboard::cpu {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

using namespace std::string_view_literals;

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Largest packet either side sends; GDB sizes its memory reads from it.
constexpr std::size_t packet_size = 0x4000;
// Memory bytes that fit a reply as hex.
constexpr std::size_t max_memory_reply = (packet_size - 16) / 2;
// The one thread GDB sees.
constexpr std::string_view thread_id = "1";
// How often, at most, a running target's stop_requested() looks at the
// socket: often enough for a prompt Ctrl-C, rarely enough to cost nothing.
constexpr auto poll_interval = std::chrono::milliseconds(1);
// How long a closing session waits for the client to hang up first, so that
// the last reply is not cut off by a reset.
constexpr int linger_ms = 1000;

constexpr int sigint = 2;
constexpr int sigtrap = 5;
constexpr int sigsegv = 11;

std::string hex_byte(unsigned value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(value);
  return gdb::to_hex(std::span(&byte, 1));
}

// "addr,len" as m, M, X and qXfer write them.
struct Range {
  std::uint64_t addr;
  std::uint64_t len;
};
std::optional<Range> parse_range(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto addr = gdb::parse_hex_number(text.substr(0, comma));
  const auto len = gdb::parse_hex_number(text.substr(comma + 1));
  if (!addr || !len) return std::nullopt;
  return Range{*addr, *len};
}

// One client's session.
class Session {
 public:
  Session(GdbTarget& target, UniqueFd socket) : target_(target), socket_(std::move(socket)) {
    const auto& regs = target_.registers();
    for (std::size_t n = 0; n < regs.size(); ++n) {
      if (regs[n].name == "pc") pc_index_ = n;
    }
  }

  GdbServer::Outcome run() {
    const GdbServer::Outcome outcome = serve_packets();
    hang_up();
    return outcome;
  }

 private:
  GdbServer::Outcome serve_packets() {
    while (true) {
      const auto packet = next_packet();
      if (!packet) {
        target_.detach();
        return GdbServer::Outcome::Disconnected;
      }
      if (const auto outcome = handle(*packet)) return *outcome;
      if (closed_) {
        target_.detach();
        return GdbServer::Outcome::Disconnected;
      }
    }
  }

  // --- bytes in and out -------------------------------------------------

  void send_raw(std::string_view bytes) {
    while (!bytes.empty() && !closed_) {
      const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed_ = true;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void send_packet(std::string_view data) {
    last_sent_ = gdb::frame(data);
    send_raw(last_sent_);
  }

  // Reads what the socket holds: blocking waits for at least one byte.
  void receive(bool blocking) {
    char buffer[4096];
    while (true) {
      const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, blocking ? 0 : MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        closed_ = true;
        return;
      }
      consume(std::string_view(buffer, static_cast<std::size_t>(n)));
      return;
    }
  }

  void consume(std::string_view bytes) {
    for (char byte : bytes) {
      switch (decoder_.feed(byte)) {
        case gdb::PacketDecoder::Event::Packet:
          if (ack_mode_) send_raw("+");
          queued_.push_back(decoder_.packet());
          // A Ctrl-C followed by a packet came while stopped: it is stale.
          interrupt_ = false;
          break;
        case gdb::PacketDecoder::Event::BadChecksum:
          if (ack_mode_) send_raw("-");
          break;
        case gdb::PacketDecoder::Event::Nack:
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

  std::optional<std::string> next_packet() {
    while (queued_.empty()) {
      if (closed_) return std::nullopt;
      receive(true);
    }
    std::string packet = std::move(queued_.front());
    queued_.pop_front();
    return packet;
  }

  // Called by the running target: true once Ctrl-C came or the client left.
  bool stop_requested() {
    if (interrupt_ || closed_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll_ < poll_interval) return false;
    last_poll_ = now;
    receive(false);
    return interrupt_ || closed_;
  }

  // Half-closes, then waits a little for the client to close its end, so
  // that it reads the last reply before the connection goes away.
  void hang_up() {
    ::shutdown(socket_.get(), SHUT_WR);
    pollfd pfd{socket_.get(), POLLIN, 0};
    char buffer[256];
    while (::poll(&pfd, 1, linger_ms) > 0) {
      if (::recv(socket_.get(), buffer, sizeof buffer, 0) <= 0) break;
    }
  }

  // --- packets ----------------------------------------------------------

  // Handles one packet; a value ends the session.
  std::optional<GdbServer::Outcome> handle(std::string_view p) {
    if (p.empty()) {
      send_packet("");
      return std::nullopt;
    }
    const std::string_view args = p.substr(1);
    switch (p[0]) {
      case '?': send_packet(last_stop_); break;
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
        if (!args.empty() && !set_pc(args)) {
          send_packet("E01");
          break;
        }
        return resume(p[0] == 's');
      }
      case 'C':
      case 'S': {
        // The signal has no meaning on a bare core; an address may follow.
        const auto semicolon = args.find(';');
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
          ack_mode_ = false;
        } else {
          send_packet("");
        }
        break;
      case 'H':  // thread selection: there is one
      case 'T':  // thread alive
        send_packet("OK");
        break;
      case 'k':
        target_.kill();
        return GdbServer::Outcome::Killed;
      case 'D':
        send_packet("OK");
        target_.detach();
        return GdbServer::Outcome::Detached;
      default: send_packet(""); break;
    }
    return std::nullopt;
  }

  std::optional<GdbServer::Outcome> handle_v(std::string_view p) {
    if (p == "vCont?") {
      send_packet("vCont;c;C;s;S");
    } else if (p.starts_with("vCont;")) {
      // One thread: the first action is the one that applies to it.
      const char action = p.size() > 6 ? p[6] : '\0';
      if (action == 'c' || action == 'C') return resume(false);
      if (action == 's' || action == 'S') return resume(true);
      send_packet("E01");
    } else if (p.starts_with("vKill")) {
      send_packet("OK");
      target_.kill();
      return GdbServer::Outcome::Killed;
    } else {
      send_packet("");
    }
    return std::nullopt;
  }

  std::string query(std::string_view p) {
    if (p.starts_with("qSupported")) {
      client_swbreak_ = p.find("swbreak+") != std::string_view::npos;
      client_hwbreak_ = p.find("hwbreak+") != std::string_view::npos;
      return "PacketSize=" + hex_number(packet_size) +
             ";qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+";
    }
    constexpr auto features_prefix = "qXfer:features:read:"sv;
    if (p.starts_with(features_prefix)) return read_features(p.substr(features_prefix.size()));
    if (p.starts_with("qAttached")) return "1";  // the run was there first: quitting detaches
    if (p == "qC") return "QC" + std::string(thread_id);
    if (p == "qfThreadInfo") return "m" + std::string(thread_id);
    if (p == "qsThreadInfo") return "l";
    return "";
  }

  std::string read_features(std::string_view args) {
    const auto colon = args.find(':');
    if (colon == std::string_view::npos) return "E00";
    if (args.substr(0, colon) != "target.xml") return "E00";
    const auto range = parse_range(args.substr(colon + 1));
    if (!range) return "E00";
    if (description_.empty()) description_ = gdb::target_description(target_.registers());
    if (range->addr > description_.size()) return "E00";
    const std::size_t length = std::min<std::uint64_t>(range->len, max_memory_reply);
    const std::string chunk = description_.substr(range->addr, length);
    const bool last = range->addr + chunk.size() >= description_.size();
    return (last ? "l" : "m") + chunk;
  }

  static std::string hex_number(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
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
    if (!n || !bytes || bytes->size() != target_.registers()[*n].bits / 8) return "E01";
    target_.write_register(*n, *bytes);
    return "OK";
  }

  bool set_pc(std::string_view hex) {
    const auto addr = gdb::parse_hex_number(hex);
    if (!pc_index_ || !addr || *addr > UINT32_MAX) return false;
    const auto value = static_cast<std::uint32_t>(*addr);
    std::vector<std::uint8_t> bytes(target_.registers()[*pc_index_].bits / 8, 0);
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    target_.write_register(*pc_index_, bytes);
    return true;
  }

  std::optional<std::uint32_t> read_pc() {
    if (!pc_index_) return std::nullopt;
    const auto bytes = register_bytes(*pc_index_);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
    return value;
  }

  // --- memory -----------------------------------------------------------

  // The range clipped to the 32-bit address space; nullopt if it starts
  // outside.
  static std::optional<Range> clip(std::optional<Range> range) {
    constexpr std::uint64_t space = std::uint64_t{1} << 32;
    if (!range || range->addr >= space) return std::nullopt;
    range->len = std::min(range->len, space - range->addr);
    return range;
  }

  std::string read_memory(std::string_view args) {
    const auto range = clip(parse_range(args));
    if (!range) return "E01";
    const auto addr = static_cast<std::uint32_t>(range->addr);
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(range->len, max_memory_reply));
    if (target_.read_memory(addr, bytes)) return gdb::to_hex(bytes);
    // A read across the end of a region: the bytes up to the hole, as GDB
    // accepts a short reply.
    std::size_t readable = 0;
    while (readable < bytes.size() &&
           target_.read_memory(addr + static_cast<std::uint32_t>(readable), std::span(bytes).subspan(readable, 1))) {
      ++readable;
    }
    if (readable == 0) return "E01";
    return gdb::to_hex(std::span(bytes).first(readable));
  }

  std::string write_memory(std::optional<Range> range, std::span<const std::uint8_t> bytes) {
    range = clip(range);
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
    const std::string_view data = args.substr(colon + 1);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    return write_memory(parse_range(args.substr(0, colon)), bytes);
  }

  // --- breakpoints and running ------------------------------------------

  // "type,addr,kind" of Z and z; types 0 (software) and 1 (hardware).
  std::string breakpoint(std::string_view args, bool insert) {
    if (args.size() < 2 || (args[0] != '0' && args[0] != '1') || args[1] != ',') return "";
    const bool hardware = args[0] == '1';
    const auto rest = args.substr(2);
    const auto comma = rest.find(',');
    const auto addr = gdb::parse_hex_number(rest.substr(0, comma));
    if (!addr || *addr > UINT32_MAX) return "E01";
    const auto at = static_cast<std::uint32_t>(*addr) & ~std::uint32_t{1};
    std::set<std::uint32_t>& set = hardware ? hardware_breaks_ : software_breaks_;
    if (insert) {
      if (!target_.insert_breakpoint(at, hardware)) return "E01";
      set.insert(at);
    } else {
      if (!target_.remove_breakpoint(at, hardware)) return "E01";
      set.erase(at);
    }
    return "OK";
  }

  std::optional<GdbServer::Outcome> resume(bool single_step) {
    running_ = true;
    last_poll_ = {};
    const StopReason reason = target_.resume(single_step, [this] { return stop_requested(); });
    running_ = false;
    interrupt_ = false;
    if (closed_) {
      if (reason.kind == StopReason::Kind::Exited) return GdbServer::Outcome::Exited;
      target_.detach();
      return GdbServer::Outcome::Disconnected;
    }
    last_stop_ = stop_reply(reason);
    send_packet(last_stop_);
    if (reason.kind == StopReason::Kind::Exited) return GdbServer::Outcome::Exited;
    return std::nullopt;
  }

  std::string stop_reply(const StopReason& reason) {
    const std::string thread = "thread:" + std::string(thread_id) + ";";
    switch (reason.kind) {
      case StopReason::Kind::Breakpoint: {
        std::string reply = "T" + hex_byte(sigtrap) + thread;
        const auto pc = read_pc();
        if (pc && client_swbreak_ && software_breaks_.contains(*pc)) {
          reply += "swbreak:;";
        } else if (pc && client_hwbreak_ && hardware_breaks_.contains(*pc)) {
          reply += "hwbreak:;";
        }
        return reply;
      }
      case StopReason::Kind::Step: return "T" + hex_byte(sigtrap) + thread;
      case StopReason::Kind::Interrupted: return "T" + hex_byte(sigint) + thread;
      case StopReason::Kind::Fault: return "T" + hex_byte(sigsegv) + thread;
      case StopReason::Kind::Exited: return "W" + hex_byte(static_cast<unsigned>(reason.exit_code));
    }
    return "T" + hex_byte(sigtrap) + thread;
  }

  GdbTarget& target_;
  UniqueFd socket_;
  gdb::PacketDecoder decoder_;
  std::deque<std::string> queued_;  // packets received, not yet handled
  std::string last_sent_;           // for a '-' from the client
  std::string last_stop_ = "T" + hex_byte(sigtrap) + "thread:1;";
  std::string description_;
  std::optional<std::size_t> pc_index_;
  std::set<std::uint32_t> software_breaks_;
  std::set<std::uint32_t> hardware_breaks_;
  std::chrono::steady_clock::time_point last_poll_;
  bool ack_mode_ = true;
  bool client_swbreak_ = false;
  bool client_hwbreak_ = false;
  bool interrupt_ = false;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace

GdbServer::GdbServer(GdbTarget& target, std::uint16_t port)
    : target_(target), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!listener_) throw_errno("gdb server: socket");
  const int yes = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw_errno("gdb server: bind 127.0.0.1");
  }
  if (::listen(listener_.get(), 1) != 0) throw_errno("gdb server: listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw_errno("gdb server: getsockname");
  }
  port_ = ntohs(address.sin_port);
}

GdbServer::Outcome GdbServer::serve() {
  std::fprintf(stderr, "gdb server listening on 127.0.0.1:%u\n", static_cast<unsigned>(port_));
  std::fflush(stderr);
  int fd = -1;
  do {
    fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_errno("gdb server: accept");
  UniqueFd client(fd);
  const int yes = 1;
  // Packets are small and answered one by one: no coalescing delay.
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return Session(target_, std::move(client)).run();
}

}  // namespace vboard::cpu
