/*
 * Reduces blocks of raw logic samples to a callback for the first sample and for each later one
 * where a watched bit differs. Position, previous levels and stop state persist across blocks, so
 * a change at a block boundary is found too. The rate goes to the sink before any levels do.
 */
#include "capture_reader.h"

#include <algorithm>

namespace vboard::capture {

ChangeFinder::ChangeFinder(std::vector<int> watch, ChangeSink& sink) : watch_(std::move(watch)), sink_(sink) {
  for (int i : watch_)
    if (i >= 0 && i < 64) mask_ |= std::uint64_t{1} << i;
}

bool ChangeFinder::samples(std::uint64_t rate, const std::uint8_t* data, std::size_t bytes, unsigned unit_size) {
  if (done_) return false;
  if (unit_size == 0) return true;
  if (!rate_told_) {
    if (rate == 0) {
      problem_ = "the capture's sample rate is 0 (no time base to replay it at)";
      done_ = true;
      return false;
    }
    rate_ = rate;
    sink_.rate(rate);
    rate_told_ = true;
  }
  unit_ = unit_size;
  const std::uint64_t n = bytes / unit_size;
  const unsigned used = std::min<unsigned>(unit_size, 8);
  if (used == 1) {
    const auto mask = static_cast<std::uint8_t>(mask_);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t raw = data[i] & mask;
      // started_ forces a report of the first sample, whose levels may equal the initial prev_ of
      // 0.
      if (raw != prev_ || !started_) [[unlikely]]
        if (!change(sample_ + i, raw)) return false;
    }
  } else {
    for (std::uint64_t i = 0; i < n; ++i) {
      std::uint64_t raw = 0;
      for (unsigned k = 0; k < used; ++k) raw |= std::uint64_t{data[i * unit_size + k]} << (8 * k);
      raw &= mask_;
      if (raw != prev_ || !started_) [[unlikely]]
        if (!change(sample_ + i, raw)) return false;
    }
  }
  sample_ += n;
  return true;
}

bool ChangeFinder::change(std::uint64_t sample, std::uint64_t raw) {
  prev_ = raw;
  started_ = true;
  std::uint64_t bits = 0;
  // Renumbers by watch order: with channels {5, 2}, raw 0b100000 becomes 0b01.
  for (std::size_t k = 0; k < watch_.size(); ++k) bits |= ((raw >> watch_[k]) & 1) << k;
  if (sink_.levels(sample, bits)) return true;
  // Counts the sample just reported, since samples() returns before adding the block.
  sample_ = sample + 1;
  stopped_ = done_ = true;
  return false;
}

}  // namespace vboard::capture
