// A recording of a run: the screens as one animated WebP (lossless, loops,
// plays in browsers), each frame shown for the virtual time the glass held
// it. Frames are encoded as the screens are captured, so only the
// compressed animation is held.
#pragma once

#include <memory>
#include <string>

#include "screens.h"

struct WebPAnimEncoder;

namespace vboard {

class Recording {
 public:
  Recording();
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Frame i, `picture` (the screen at the recording's scale), starts at
  // screen i's time t and lasts until the next screen's; times are the
  // screens' whole milliseconds (as in their file names) counted from the
  // first screen, so that no rounding error adds up.
  void add(Ticks t, const Image& picture);
  // The last frame lasts until `end` (at least 1 ms). Returns an error
  // text, empty when the file was written.
  std::string finish(const std::string& path, Ticks end);
  std::size_t frames() const { return frames_; }

 private:
  struct EncoderDeleter {
    void operator()(WebPAnimEncoder* e) const;
  };
  std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder_;
  int width_ = 0, height_ = 0;
  int first_ms_ = 0, last_ms_ = 0;
  std::size_t frames_ = 0;
  std::string error_;
};

}  // namespace vboard
