// A logic-analyser capture read through libsigrok: a sigrok session file
// (.sr) or anything one of its input modules reads (VCD of any tool, ...).
// The samples are streamed, never held: the reader hands on the levels of
// the channels asked for at the first sample and at every sample where one
// of them changes, so a capture of any length reads in bounded memory.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vboard::capture {

// One clear line: what is wrong with the capture.
struct CaptureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  // Once, before the first levels: samples per second (never 0).
  virtual void rate(std::uint64_t samples_per_second) = 0;
  // Bit i of `levels` is the level of watched channel i, at sample 0 and
  // then at each sample where any watched channel changed. Returns false to
  // stop reading.
  virtual bool levels(std::uint64_t sample, std::uint64_t levels) = 0;
};

struct StreamEnd {
  std::uint64_t samples = 0;       // samples read (all of them unless the sink stopped)
  std::uint64_t rate = 0;          // samples per second
  unsigned unit_size = 0;          // bytes per sample as the capture stores them
  bool stopped = false;            // the sink asked to stop
};

// Blocks of logic samples to level changes: what the reader does with each
// block libsigrok hands it. A sample is `unit_size` bytes, little-endian,
// bit k being channel k; only the watched channels (at most 64, each below
// 64) are looked at.
class ChangeFinder {
 public:
  ChangeFinder(std::vector<int> watch, ChangeSink& sink);
  // The next block, at `rate` samples per second. Returns false once
  // reading should stop: the sink asked to, or the rate is 0 (problem()).
  bool samples(std::uint64_t rate, const std::uint8_t* data, std::size_t bytes, unsigned unit_size);
  bool done() const { return done_; }
  const std::string& problem() const { return problem_; }
  StreamEnd end() const { return {sample_, rate_, unit_, stopped_}; }

 private:
  bool change(std::uint64_t sample, std::uint64_t raw);

  std::vector<int> watch_;
  ChangeSink& sink_;
  std::uint64_t mask_ = 0;
  std::uint64_t rate_ = 0, sample_ = 0, prev_ = 0;
  unsigned unit_ = 0;
  bool rate_told_ = false, started_ = false, stopped_ = false, done_ = false;
  std::string problem_;
};

class CaptureReader {
 public:
  // Opens `path` and reads its channel names; throws CaptureError when the
  // file is missing, empty, or no format libsigrok knows, or when the
  // reader (vboard_capture.so, beside the program) cannot be loaded.
  static std::unique_ptr<CaptureReader> open(const std::string& path);
  virtual ~CaptureReader() = default;
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  const std::string& path() const { return path_; }
  // "sigrok session" or the input module's name ("VCD", ...).
  const std::string& format() const { return format_; }
  // Logic channel names by index (bit position in a sample).
  const std::vector<std::string>& channels() const { return channels_; }

  // Reads the whole capture from its start, watching the channels with the
  // given indices (at most 64). Throws CaptureError for a sample rate of 0
  // or a file libsigrok cannot read to its end.
  virtual StreamEnd stream(const std::vector<int>& watch, ChangeSink& sink) const = 0;

 protected:
  explicit CaptureReader(std::string path) : path_(std::move(path)) {}
  std::string path_;
  std::string format_;
  std::vector<std::string> channels_;
};

}  // namespace vboard::capture
