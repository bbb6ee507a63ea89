// Console input for PA10 from a file, a FIFO or standard input, streamed:
// the source is read a few kilobytes ahead of the receive line and topped up
// as the bytes arrive at the baud rate, so an endless source costs no more
// memory than a short one. A source with nothing to read yet (a terminal,
// a pipe) is asked again later instead of stopping the run.
#pragma once

#include <cstdint>
#include <string>

#include "vboard/virtual_board.h"

namespace vboard {

// What the receive line took from a source in one top-up.
struct LineFeed {
  std::uint64_t bytes = 0;
  bool ended = false;  // end of the source (or a read error, in `error`)
  std::string error;   // strerror text of a failed read
};
// Bytes kept queued on the receive line at most.
inline constexpr std::size_t kLineAhead = 4096;
// Moves what `fd` has ready onto the receive line, keeping at most
// kLineAhead bytes queued there; never waits. Shared by every console
// source, so that all input reaches PA10 the same way: queued, then at the
// baud rate.
LineFeed feed_line(int fd, Board& board);

class ConsoleFeed {
 public:
  ConsoleFeed() = default;
  ~ConsoleFeed();
  ConsoleFeed(const ConsoleFeed&) = delete;
  ConsoleFeed& operator=(const ConsoleFeed&) = delete;

  // "-" is standard input. Refuses a directory or an unreadable path:
  // returns "" or "<path>: <reason>".
  std::string open(const std::string& source);
  bool is_open() const { return fd_ >= 0; }
  // Queues what the source has ready, up to kLineAhead bytes on the line.
  void top_up(Board& board);
  bool at_end() const { return at_end_; }
  std::uint64_t bytes_fed() const { return fed_; }
  const std::string& error() const { return error_; }

 private:
  std::string name_;
  std::string error_;
  int fd_ = -1;
  bool owned_ = false;
  bool at_end_ = false;
  std::uint64_t fed_ = 0;
};

}  // namespace vboard
