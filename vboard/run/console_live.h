// The live console: USART1 joined to the terminal, to a pseudo-terminal or
// to one TCP client on loopback while the run goes. What the firmware sends
// on PA9 is passed on as it leaves the line; what the other side types
// reaches PA10 through the same receive line as --console-in, at the baud
// rate. It only moves bytes between the two sides: no time of the run
// depends on it but through the bytes it feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console_spec.h"
#include "vboard/virtual_board.h"

namespace vboard {

class LiveConsole {
 public:
  LiveConsole() = default;
  ~LiveConsole();
  LiveConsole(const LiveConsole&) = delete;
  LiveConsole& operator=(const LiveConsole&) = delete;

  // Opens the pseudo-terminal or the listening socket (or takes the
  // terminal); returns "" or the reason. `where()` then says where to connect.
  std::string open(const ConsoleSpec& spec);
  bool is_open() const { return open_; }
  const std::string& where() const { return where_; }
  // Passes on what was sent since the last call and feeds what arrived;
  // takes a waiting client. Never waits.
  void pump(Board& board);
  // The run ended: what is left is passed on (for a short while at most)
  // and the other side is let go.
  void finish(Board& board);
  std::string summary() const;

 private:
  void accept_client();
  void drop_client();
  void send_pending();
  void restore_terminal();

  ConsoleSpec spec_;
  bool open_ = false;
  std::string where_;
  int in_fd_ = -1, out_fd_ = -1;  // the other side; -1 while nobody is there
  int listen_fd_ = -1;            // tcp
  int pty_fd_ = -1;               // the pseudo-terminal's master
  bool terminal_changed_ = false;
  bool input_ended_ = false;
  bool crlf_on_enter_ = false;  // a terminal's Enter sends CR LF, as the line receiver wants
  std::size_t sent_ = 0;        // bytes of the board's output already looked at
  std::vector<std::uint8_t> pending_;  // looked at, not yet taken by the other side
  std::uint64_t bytes_in_ = 0, bytes_out_ = 0, bytes_dropped_ = 0;
  unsigned clients_ = 0, refused_ = 0;
  std::string saved_termios_;  // struct termios of standard input, as it was
};

}  // namespace vboard
