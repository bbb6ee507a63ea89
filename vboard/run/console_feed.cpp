/*
 * Moves bytes from a console source to the board's receive line without blocking the run. After
 * open has settled the descriptor, each top_up calls feed_line once and adds up its bytes, until
 * an end or read error sets at_end_ and reading stops for good.
 */
#include "console_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vboard {

ConsoleFeed::~ConsoleFeed() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::string ConsoleFeed::open(const std::string& source) {
  name_ = source == "-" ? "standard input" : source;
  if (source == "-") {
    fd_ = 0;
  } else {
    // Opening a FIFO waits for its writer, as any reader of one does.
    fd_ = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return source + ": cannot read: " + std::strerror(errno);
    owned_ = true;
  }
  // Opening a directory read-only succeeds, so it has to be caught here, before a read fails.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return name_ + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return name_ + ": is a directory";
  return {};
}

LineFeed feed_line(int fd, Board& board) {
  LineFeed r;
  std::uint8_t buf[kLineAhead];
  // Refilling starts below 2048 queued bytes; with 1000 queued, the read asks for at most 3096,
  // which keeps the total within 4096.
  while (board.console_pending() < kLineAhead / 2) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return r;  // nothing ready: ask again later
    const ssize_t n = ::read(fd, buf, kLineAhead - board.console_pending());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return r;
    if (n <= 0) {
      if (n < 0) r.error = std::strerror(errno);
      r.ended = true;
      return r;
    }
    board.console_send({buf, static_cast<std::size_t>(n)});
    r.bytes += static_cast<std::uint64_t>(n);
  }
  return r;
}

void ConsoleFeed::top_up(Board& board) {
  if (fd_ < 0 || at_end_) return;
  const LineFeed r = feed_line(fd_, board);
  fed_ += r.bytes;
  at_end_ = r.ended;
  if (!r.error.empty()) error_ = name_ + ": read failed: " + r.error;
}

}  // namespace vboard
