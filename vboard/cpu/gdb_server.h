// A GDB remote-serial-protocol server on a loopback TCP port: one client
// at a time debugs a GdbTarget (gdb_session.h); a client may leave and
// another come. Blocking and single-threaded: while the target runs, its
// stop_requested() calls poll the socket for Ctrl-C.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "gdb_session.h"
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

// The port asked for cannot be had (in use, not permitted): the one line
// for the user is what().
struct GdbPortUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class GdbServer {
 public:
  enum class Outcome {
    Detached = static_cast<int>(GdbOutcome::Detached),
    Killed = static_cast<int>(GdbOutcome::Killed),
    Exited = static_cast<int>(GdbOutcome::Exited),
    Disconnected = static_cast<int>(GdbOutcome::Disconnected),
    NoClient,  // the wait for a client was interrupted (a signal): no session
  };

  // Binds 127.0.0.1:port (0: a free port the system chooses) and listens.
  // Throws GdbPortUnavailable when the port cannot be had.
  GdbServer(GdbTarget& target, std::uint16_t port);

  // The bound port (the chosen one when 0 was asked for).
  std::uint16_t port() const { return port_; }

  // Says on stderr that it waits for a client on 127.0.0.1:PORT, waits
  // (until a signal interrupts the wait) and serves the client until the
  // session ends. Clients that come meanwhile are turned away with a
  // message.
  Outcome serve();

  // A client is waiting to connect (without waiting for one).
  bool client_waiting() const;

 private:
  GdbTarget& target_;
  UniqueFd listener_;
  std::uint16_t port_ = 0;
};

}  // namespace vboard::cpu
