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
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "gdb_protocol.h"
#include "gdb_session.h"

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

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// How long a closing session waits for the client to hang up first, so that
// the last reply is not cut off by a reset.
constexpr int linger_ms = 1000;

// What a second client reads before it is hung up on: its debugger shows
// the text of the error reply to its first packet.
constexpr std::string_view busy_reply = "E.another debugger is attached to this board; one at a time";

// A client's TCP connection; a second client's attempt is answered and
// closed while this one is attached.
class SocketLink final : public GdbLink {
 public:
  SocketLink(UniqueFd socket, int listener) : socket_(std::move(socket)), listener_(listener) {}
  ~SocketLink() override { hang_up(); }
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  Read receive(std::string& into, bool blocking) override {
    while (blocking) {
      pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {listener_, POLLIN, 0}};
      const int n = ::poll(fds, 2, -1);
      // A signal (the user's Ctrl-C to the run) ends the session as a
      // hang-up would: the run goes on to notice it.
      if (n < 0) return Read::Closed;
      if (n > 0 && (fds[1].revents & POLLIN)) turn_away_others();
      if (n > 0 && fds[0].revents) break;
    }
    // Whatever has arrived, up to a bound: a Ctrl-C or a 'k' behind a
    // client's backlog is seen after that backlog, so it is read quickly,
    // and dropped as it is read (the session keeps a few packets only).
    char buffer[16384];
    Read result = Read::Nothing;
    for (int chunk = 0; chunk < max_chunks; ++chunk) {
      const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, blocking && chunk == 0 ? 0 : MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
      if (n <= 0) return result == Read::Data ? result : Read::Closed;
      into.append(buffer, static_cast<std::size_t>(n));
      result = Read::Data;
    }
    return result;
  }

  void turn_away_others() override {
    pollfd pfd{listener_, POLLIN, 0};
    while (::poll(&pfd, 1, 0) > 0) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      const UniqueFd other(fd);
      // The client speaks first: answer its first packet, whatever it is,
      // with the reason, and hang up. A client that says nothing within a
      // moment just sees the connection close.
      std::string first;
      pollfd in{other.get(), POLLIN, 0};
      char buffer[512];
      while (first.find('#') == std::string::npos && ::poll(&in, 1, 200) > 0) {
        const ssize_t n = ::recv(other.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        first.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string reply = "+" + gdb::frame(busy_reply);
      [[maybe_unused]] const ssize_t sent = ::send(other.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
      ::shutdown(other.get(), SHUT_WR);
      std::fprintf(stderr, "gdb server: turned away a second client (one is attached)\n");
    }
  }

 private:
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

  static constexpr int max_chunks = 16;
  UniqueFd socket_;
  int listener_;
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
    throw GdbPortUnavailable("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  }
  if (::listen(listener_.get(), 1) != 0) throw_errno("gdb server: listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw_errno("gdb server: getsockname");
  }
  port_ = ntohs(address.sin_port);
}

GdbServer::Outcome GdbServer::serve() {
  std::fprintf(stderr, "gdb server listening on 127.0.0.1:%u; waiting for a client (Ctrl-C ends the run)\n",
               static_cast<unsigned>(port_));
  std::fflush(stderr);
  // poll() rather than a blocking accept(): a signal ends the wait even
  // when its handler asks for restarted calls.
  pollfd pfd{listener_.get(), POLLIN, 0};
  while (true) {
    const int n = ::poll(&pfd, 1, -1);
    if (n < 0 && errno == EINTR) return Outcome::NoClient;
    if (n < 0) throw_errno("gdb server: poll");
    const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      UniqueFd client(fd);
      const int yes = 1;
      // Packets are small and answered one by one: no coalescing delay.
      ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      std::fprintf(stderr, "gdb server: client attached\n");
      SocketLink link(std::move(client), listener_.get());
      return static_cast<Outcome>(serve_session(target_, link));
    }
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) throw_errno("gdb server: accept");
  }
}

bool GdbServer::client_waiting() const {
  pollfd pfd{listener_.get(), POLLIN, 0};
  return ::poll(&pfd, 1, 0) > 0;
}

}  // namespace vboard::cpu
