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
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return name_ + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return name_ + ": is a directory";
  return {};
}

void ConsoleFeed::top_up(Board& board) {
  if (fd_ < 0 || at_end_) return;
  std::uint8_t buf[kAhead];
  while (board.console_pending() < kAhead / 2) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;  // nothing ready: ask again later
    const std::size_t want = kAhead - board.console_pending();
    const ssize_t n = ::read(fd_, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = name_ + ": read failed: " + std::strerror(errno);
      at_end_ = true;
      return;
    }
    if (n == 0) {
      at_end_ = true;
      return;
    }
    board.console_send({buf, static_cast<std::size_t>(n)});
    fed_ += static_cast<std::uint64_t>(n);
  }
}

}  // namespace vboard
