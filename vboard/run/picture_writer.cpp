#include "picture_writer.h"

#include <utility>

#include "png_file.h"

namespace vboard {

PictureWriter::PictureWriter() : thread_([this] { work(); }) {}

PictureWriter::~PictureWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PictureWriter::write(std::string path, Image image, int scale) {
  hand_over({std::move(path), std::move(image), scale, {}});
}

void PictureWriter::run(std::function<std::string()> task) { hand_over({{}, {}, 1, std::move(task)}); }

void PictureWriter::hand_over(Job job) {
  std::unique_lock lock(mutex_);
  // Only pictures wait for room: a task comes with a picture or after one
  // (a screen and its place on the storyboard), so that tasks stay as few
  // as the pictures, and a run does not wait for its storyboard's drawing.
  if (!job.task) {
    changed_.wait(lock, [this] { return pictures_waiting_ < kMaxWaiting; });
    ++pictures_waiting_;
  }
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

std::vector<std::string> PictureWriter::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  return std::exchange(failures_, {});
}

void PictureWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    if (jobs_.empty()) return;  // stopping, and nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    if (!job.task) --pictures_waiting_;
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
    std::string error;
    bool ok = false;
    if (job.task) {
      error = job.task();
      ok = error.empty();
    } else if (job.scale > 1) {
      scale_image_into(job.image, job.scale, scaled_);
      ok = write_png(job.path, scaled_, &error);
    } else {
      ok = write_png(job.path, job.image, &error);
    }
    job = {};  // the picture freed before the next is taken
    lock.lock();
    if (!ok) failures_.push_back(std::move(error));
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vboard
