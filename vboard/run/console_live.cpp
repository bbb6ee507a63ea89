#include "console_live.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "console_feed.h"

namespace vboard {
namespace {

// Output the other side has not taken is kept up to this much; beyond it,
// bytes are dropped (console.txt has them all).
constexpr std::size_t kMaxPending = 64 * 1024;
constexpr char kBusy[] = "console: another client is connected; try again when it leaves\r\n";

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

LiveConsole::~LiveConsole() {
  restore_terminal();
  if (spec_.kind == ConsoleSpec::Kind::Tcp) close_fd(in_fd_);
  close_fd(listen_fd_);
  close_fd(pty_fd_);
}

std::string LiveConsole::open(const ConsoleSpec& spec) {
  spec_ = spec;
  switch (spec.kind) {
    case ConsoleSpec::Kind::Stdio: {
      in_fd_ = 0;
      out_fd_ = 1;
      where_ = "standard input and output";
      termios t{};
      if (::isatty(0) && ::tcgetattr(0, &t) == 0) {
        // Keys go to the board one by one, unechoed (the firmware echoes
        // if it wants to); Ctrl-C still ends the run.
        saved_termios_.assign(reinterpret_cast<const char*>(&t), sizeof t);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        terminal_changed_ = ::tcsetattr(0, TCSANOW, &t) == 0;
      }
      break;
    }
    case ConsoleSpec::Kind::Pty: {
      pty_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (pty_fd_ < 0) return errno_text("cannot open a pseudo-terminal");
      char name[128];
      if (::grantpt(pty_fd_) != 0 || ::unlockpt(pty_fd_) != 0 || ::ptsname_r(pty_fd_, name, sizeof name) != 0)
        return errno_text("cannot set up the pseudo-terminal");
      // Raw both ways: the bytes are the line's, no CR/LF translation, no echo.
      termios t{};
      if (::tcgetattr(pty_fd_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(pty_fd_, TCSANOW, &t);
      }
      in_fd_ = out_fd_ = pty_fd_;
      where_ = name;
      break;
    }
    case ConsoleSpec::Kind::Tcp: {
      listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (listen_fd_ < 0) return errno_text("cannot make a socket");
      const int yes = 1;
      ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(spec.port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
      if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno_text(("cannot listen on 127.0.0.1:" + std::to_string(spec.port)).c_str());
      if (::listen(listen_fd_, 4) != 0) return errno_text("cannot listen");
      socklen_t length = sizeof address;
      if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return errno_text("cannot read the socket's port");
      where_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
      break;
    }
  }
  open_ = true;
  return {};
}

void LiveConsole::accept_client() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (in_fd_ >= 0) {
      // One client at a time: a second is told so and let go.
      [[maybe_unused]] const auto n = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
      ::close(fd);
      ++refused_;
      continue;
    }
    in_fd_ = out_fd_ = fd;
    ++clients_;
  }
}

void LiveConsole::drop_client() {
  // The run goes on; the next client is taken when it comes.
  close_fd(in_fd_);
  out_fd_ = -1;
  bytes_dropped_ += pending_.size();
  pending_.clear();
}

void LiveConsole::send_pending() {
  while (!pending_.empty() && out_fd_ >= 0) {
    pollfd p{out_fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return;
    const ssize_t n = spec_.kind == ConsoleSpec::Kind::Tcp
                          ? ::send(out_fd_, pending_.data(), pending_.size(), MSG_NOSIGNAL)
                          : ::write(out_fd_, pending_.data(), pending_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      if (spec_.kind == ConsoleSpec::Kind::Tcp) drop_client();
      else out_fd_ = -1;  // standard output closed: the rest goes to console.txt only
      return;
    }
    bytes_out_ += static_cast<std::uint64_t>(n);
    pending_.erase(pending_.begin(), pending_.begin() + n);
  }
}

void LiveConsole::pump(Board& board) {
  if (!open_) return;
  // Input first: a client that has left is noticed before the next is taken.
  if (in_fd_ >= 0 && !input_ended_) {
    const LineFeed r = feed_line(in_fd_, board);
    bytes_in_ += r.bytes;
    if (r.ended) {
      if (spec_.kind == ConsoleSpec::Kind::Tcp) drop_client();
      else if (spec_.kind == ConsoleSpec::Kind::Stdio) input_ended_ = true;
      // A pseudo-terminal nobody holds open reads as ended until the next
      // client opens it.
    }
  }
  if (listen_fd_ >= 0) accept_client();
  const auto& out = board.console_output();
  if (out.size() > sent_) {
    const std::size_t n = out.size() - sent_;
    if (out_fd_ < 0) {
      bytes_dropped_ += n;  // nobody there to see it now
    } else {
      const std::size_t room = kMaxPending - std::min(kMaxPending, pending_.size());
      const std::size_t take = std::min(n, room);
      pending_.insert(pending_.end(), out.begin() + static_cast<std::ptrdiff_t>(sent_),
                      out.begin() + static_cast<std::ptrdiff_t>(sent_ + take));
      bytes_dropped_ += n - take;
    }
    sent_ = out.size();
  }
  send_pending();
}

void LiveConsole::finish(Board& board) {
  if (!open_) return;
  pump(board);
  // The last bytes get a moment to leave; a side that takes nothing does not hold the run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!pending_.empty() && out_fd_ >= 0 && std::chrono::steady_clock::now() < until) {
    pollfd p{out_fd_, POLLOUT, 0};
    ::poll(&p, 1, 20);
    send_pending();
  }
  if (spec_.kind == ConsoleSpec::Kind::Tcp && in_fd_ >= 0) ::shutdown(in_fd_, SHUT_WR);
  restore_terminal();
}

void LiveConsole::restore_terminal() {
  if (!terminal_changed_) return;
  termios t{};
  std::memcpy(&t, saved_termios_.data(), sizeof t);
  ::tcsetattr(0, TCSANOW, &t);
  terminal_changed_ = false;
}

std::string LiveConsole::summary() const {
  std::string s = "console: ";
  s += spec_.kind == ConsoleSpec::Kind::Stdio ? "stdio" : spec_.kind == ConsoleSpec::Kind::Pty ? "pty " : "tcp ";
  if (spec_.kind != ConsoleSpec::Kind::Stdio) s += where_;
  s += ", " + std::to_string(bytes_in_) + " bytes in, " + std::to_string(bytes_out_) + " bytes out";
  if (bytes_dropped_ > 0) s += " (" + std::to_string(bytes_dropped_) + " sent while nobody was there to take them)";
  if (spec_.kind == ConsoleSpec::Kind::Tcp) {
    s += ", " + std::to_string(clients_) + " client(s)";
    if (refused_ > 0) s += ", " + std::to_string(refused_) + " turned away while another was connected";
  }
  return s;
}

}  // namespace vboard
