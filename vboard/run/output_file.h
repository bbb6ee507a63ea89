// Files the runner writes, with every write and the close checked: the
// first failure is kept as "<path>: <reason>", later writes are dropped.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace vboard {

class OutputFile final : private std::streambuf {
 public:
  OutputFile() : stream_(this) {}
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates the file; false (and error()) when it cannot be.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  std::ostream& stream() { return stream_; }
  // Writes out what is buffered; false once anything failed.
  bool flush();
  // Flushes and closes; false once anything failed. Safe to call twice.
  bool close();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  std::uint64_t bytes() const { return written_ + static_cast<std::uint64_t>(pptr() - pbase()); }

 private:
  int_type overflow(int_type ch) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  bool write_buffer();
  void fail(const char* what);

  std::ostream stream_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  std::string path_;
  std::string error_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
};

// Writes one whole file; "" when it worked, else "<path>: <reason>".
std::string write_whole_file(const std::string& path, const std::string& data);
// The same, under a temporary name beside the file, renamed into place once
// it is complete: a failure (a full disk) leaves neither a part of it nor a
// temporary file, and whatever `path` held before. Where `path` is no plain
// file (a device, a FIFO), the data is written to it directly.
std::string replace_whole_file(const std::string& path, std::string_view data);

}  // namespace vboard
