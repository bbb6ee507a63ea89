/*
 * Collects stream output in one fixed buffer and passes it to a file descriptor, with
 * write_buffer() as the one place that calls ::write. The first failure stays in error_ and later
 * data is discarded, so a caller can write freely and ask once, after close(). The two functions
 * at the end put a whole file through this class, the second by way of a temporary file and a
 * rename.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vboard {

// A failure here goes unreported, so call close() first where the outcome matters.
OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const std::string& path) {
  close();
  path_ = path;
  error_.clear();
  written_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    fail("cannot create");
    return false;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  // A failed sync() leaves badbit set, and the stream would ignore writes to the new file.
  stream_.clear();
  return true;
}

void OutputFile::fail(const char* what) {
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(errno);
}

bool OutputFile::write_buffer() {
  const char* p = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  // Only the pointers move, the bytes at p stay. Emptying the buffer even on failure gives
  // overflow() and xsputn() room to go on; otherwise the loop in xsputn() would never end.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (fd_ < 0 || !error_.empty()) return false;  // after a failure everything is dropped
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write failed");
      return false;
    }
    // A write may be short: with 65536 left and 4096 taken, the next round offers 61440.
    p += n;
    left -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

OutputFile::int_type OutputFile::overflow(int_type ch) {
  write_buffer();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);  // failures are reported by flush/close, not by the stream
}

std::streamsize OutputFile::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize done = 0; done < n;) {
    if (pptr() == epptr()) write_buffer();
    const std::streamsize chunk = std::min<std::streamsize>(n - done, epptr() - pptr());
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  return n;
}

int OutputFile::sync() { return write_buffer() ? 0 : -1; }

bool OutputFile::flush() {
  if (fd_ >= 0) write_buffer();
  return error_.empty();
}

bool OutputFile::close() {
  if (fd_ < 0) return error_.empty();
  write_buffer();
  if (::close(fd_) != 0) fail("close failed");
  // Cleared even when the close failed, so the destructor cannot close the number again.
  fd_ = -1;
  return error_.empty();
}

std::string write_whole_file(const std::string& path, const std::string& data) {
  OutputFile f;
  if (f.open(path)) {
    f.stream().write(data.data(), static_cast<std::streamsize>(data.size()));
    f.close();
  }
  return f.error();
}

std::string replace_whole_file(const std::string& path, std::string_view data) {
  namespace fs = std::filesystem;
  struct stat st{};
  // A rename would put a plain file in the place of the device or FIFO. A path that does not exist
  // yet fails stat and goes on below.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return write_whole_file(path, std::string(data));
  std::error_code ec;
  fs::path target = fs::canonical(path, ec);  // through a symbolic link to the file it names
  if (ec) target = path;
  // In the target's own directory, since rename cannot cross file systems. Process 42 writes
  // out.webp as .out.webp.part-42.
  const fs::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".part-" + std::to_string(::getpid()));
  OutputFile f;
  if (f.open(temporary.string())) {
    f.stream().write(data.data(), static_cast<std::streamsize>(data.size()));
    f.close();
  }
  std::string error = f.error();
  if (error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
    error = path + ": cannot rename " + temporary.string() + " to it: " + std::strerror(errno);
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    // Said of the file asked for, not of its temporary name.
    if (error.starts_with(temporary.string() + ": ")) error = path + error.substr(temporary.string().size());
  }
  return error;
}

}  // namespace vboard
