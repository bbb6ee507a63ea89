// A GDB remote-serial-protocol server on a loopback TCP port: one client
// at a time debugs a GdbTarget (registers, memory, breakpoints, step,
// continue, Ctrl-C, kill, detach). Blocking and single-threaded: while the
// target runs, its stop_requested() calls poll the socket for Ctrl-C.
#pragma once

#include <cstdint>

#include "gdb_target.h"

namespace vboard::cpu {

// A file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

class GdbServer {
 public:
  // How a session ended; the target has been told (detach() or kill())
  // except when the run itself ended.
  enum class Outcome {
    Detached,      // 'D': the run goes on without the debugger
    Killed,        // 'k' or vKill: the run ends now
    Exited,        // the run ended while the client watched (W sent)
    Disconnected,  // the connection closed without either: treated as detach
  };

  // Binds 127.0.0.1:port (0: a free port the system chooses) and listens.
  // Throws std::system_error when the port cannot be had.
  GdbServer(GdbTarget& target, std::uint16_t port);

  // The bound port (the chosen one when 0 was asked for).
  std::uint16_t port() const { return port_; }

  // Prints "gdb server listening on 127.0.0.1:PORT" to stderr, waits for a
  // client and serves it until the session ends. Further clients wait in
  // the listen queue until the next call.
  Outcome serve();

 private:
  GdbTarget& target_;
  UniqueFd listener_;
  std::uint16_t port_ = 0;
};

}  // namespace vboard::cpu
