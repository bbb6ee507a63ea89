// One client's session of the GDB remote serial protocol over a byte
// stream: packets in, replies out, the target driven in between. The
// server gives it a socket; the fuzz target gives it bytes in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gdb_target.h"

namespace vboard::cpu {

// How a session ended; the target has been told (detach() or kill())
// except when the run itself ended.
enum class GdbOutcome {
  Detached,      // 'D': the run goes on without the debugger
  Killed,        // 'k' or vKill: the run ends now
  Exited,        // the run ended while the client watched (W sent)
  Disconnected,  // the connection closed without either: treated as detach
};

// The byte stream of one client.
class GdbLink {
 public:
  virtual ~GdbLink() = default;
  // Sends every byte; false once the client is gone.
  virtual bool send(std::string_view bytes) = 0;
  enum class Read { Data, Nothing, Closed };
  // Appends what has arrived to `into`; blocking waits for at least one
  // byte (Nothing only when not blocking).
  virtual Read receive(std::string& into, bool blocking) = 0;
  // Called while the session waits or the target runs: a second client
  // asking to connect is turned away here.
  virtual void turn_away_others() {}
};

// Packets held while the target runs or while one is being answered; what
// comes beyond is dropped (GDB sends one packet at a time, so only a
// misbehaving client gets there). 'k' and vKill always find room, at the
// front, and Ctrl-C is a flag of its own.
inline constexpr std::size_t kMaxQueuedPackets = 16;

// Serves the client until the session ends.
GdbOutcome serve_session(GdbTarget& target, GdbLink& link);

}  // namespace vboard::cpu
