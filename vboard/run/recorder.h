// A recording of a run: the screens as one animated WebP (lossless, loops,
// plays in browsers), each frame shown for the virtual time the glass held
// it. Frames are encoded as the screens are captured, by a thread of the
// recording's own (the run goes on meanwhile; a few frames wait at most), so
// only the compressed animation is held.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
  void add(Ticks t, Image picture);
  // The last frame lasts until `end` (at least 1 ms), once every frame
  // handed over is encoded. Returns "" when the file was written (complete,
  // or not at all: replace_whole_file), else "<path>: <reason>".
  std::string finish(const std::string& path, Ticks end);
  std::size_t frames() const { return frames_; }

 private:
  struct EncoderDeleter {
    void operator()(WebPAnimEncoder* e) const;
  };
  static constexpr std::size_t kMaxWaiting = 4;
  struct Frame {
    Ticks t;
    Image picture;
  };
  void encode(Ticks t, const Image& picture);  // on the recording's thread
  void work();
  void stop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> waiting_;
  bool stopping_ = false;
  std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder_;
  int width_ = 0, height_ = 0;
  int first_ms_ = 0, last_ms_ = 0;
  std::size_t frames_ = 0;
  std::string error_;
  std::thread thread_;  // last: started when everything it uses is there
};

}  // namespace vboard
