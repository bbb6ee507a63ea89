/*
 * Encodes timed screens into an animated WebP on a worker thread. add() queues frames under
 * mutex_, work() takes them in order, and encode() feeds them to libwebp. The encoder, the times
 * and error_ are used without the lock: they are the worker's until stop() has joined it, after
 * which finish() completes the file. No add() may follow finish(), as nothing would empty the
 * queue.
 */
#include "recorder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include "output_file.h"
#include "png_file.h"

static_assert(sizeof(vboard::Rgb) == 3, "Image pixels are packed RGB888 rows");

namespace vboard {
namespace {

// A WebPPicture that frees its buffers.
struct Picture {
  WebPPicture pic;
  Picture() { WebPPictureInit(&pic); }
  ~Picture() { WebPPictureFree(&pic); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

int whole_ms(Ticks t) { return static_cast<int>(t / kTicksPerMs); }

}  // namespace

void Recording::EncoderDeleter::operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }

Recording::Recording() : thread_([this] { work(); }) {}
Recording::~Recording() { stop(); }

void Recording::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // finish() and the destructor both come here; the second finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

void Recording::add(Ticks t, Image picture) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
  waiting_.push_back({t, std::move(picture)});
  changed_.notify_all();
}

void Recording::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    // Reached only when stopping with an empty queue, so frames still waiting are encoded first.
    if (waiting_.empty()) return;
    Frame f = std::move(waiting_.front());
    waiting_.pop_front();
    // Encoding is slow, and add() can queue meanwhile.
    lock.unlock();
    changed_.notify_all();
    encode(f.t, f.picture);
    f = {};
    lock.lock();
  }
}

void Recording::encode(Ticks t, const Image& img) {
  // After an error frames are dropped but still taken from the queue, so add() does not block for
  // good.
  if (!error_.empty()) return;
  if (!encoder_) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
      error_ = "libwebp version mismatch";
      return;
    }
    options.anim_params.loop_count = 0;  // forever
    encoder_.reset(WebPAnimEncoderNew(img.width, img.height, &options));
    if (!encoder_) {
      error_ = "cannot start the WebP encoder";
      return;
    }
    width_ = img.width;
    height_ = img.height;
    first_ms_ = whole_ms(t);
  }
  if (img.width != width_ || img.height != height_) {
    error_ = "screens of different sizes";
    return;
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    error_ = "libwebp version mismatch";
    return;
  }
  config.lossless = 1;
  config.method = 4;
  config.quality = 75;  // for lossless: effort, not loss
  Picture p;
  // Must be set before the import, which would otherwise convert to YUV and lose colour.
  p.pic.use_argb = 1;
  p.pic.width = width_;
  p.pic.height = height_;
  if (!WebPPictureImportRGB(&p.pic, reinterpret_cast<const std::uint8_t*>(img.pixels.data()), width_ * 3)) {
    error_ = "cannot import a frame";
    return;
  }
  // Screens are at least the quiet time apart: no frame rounds to nothing.
  last_ms_ = whole_ms(t) - first_ms_;
  // libwebp takes start times and derives durations: screens at 500 and 800 ms go in as 0 and 300,
  // so the first lasts 300.
  if (!WebPAnimEncoderAdd(encoder_.get(), &p.pic, last_ms_, &config)) {
    error_ = WebPAnimEncoderGetError(encoder_.get());
    return;
  }
  ++frames_;
}

std::string Recording::finish(const std::string& path, Ticks end) {
  stop();  // every frame handed over is encoded
  if (!error_.empty()) return path + ": " + error_;
  if (!encoder_) return path + ": no screens to record";
  // If the run ends at 800 ms too, this gives max(300, 301) = 301.
  const int end_ms = std::max(whole_ms(end) - first_ms_, last_ms_ + 1);
  // A null frame marks the end and gives the last frame its duration.
  if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, end_ms, nullptr))
    return path + ": " + WebPAnimEncoderGetError(encoder_.get());
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_.get(), &data)) return path + ": " + WebPAnimEncoderGetError(encoder_.get());
  std::string error = replace_whole_file(path, {reinterpret_cast<const char*>(data.bytes), data.size});
  WebPDataClear(&data);
  return error;
}

}  // namespace vboard
