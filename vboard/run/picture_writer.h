// Pictures written off the run's thread: the run hands a picture over and
// goes on while one writer thread scales it (if asked), encodes it and
// writes the file, in the order handed over. At most a few pictures wait,
// so a slow disk slows the run instead of filling memory; a picture to be
// scaled waits at its own size and is scaled into one buffer the writer
// keeps, so that what is in flight stays small whatever the timing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vboard/outputs.h"

namespace vboard {

class PictureWriter {
 public:
  static constexpr std::size_t kMaxWaiting = 2;
  PictureWriter();
  ~PictureWriter();  // finishes what was handed over
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  void write(std::string path, Image image, int scale = 1);
  // Work of another kind on the writer's thread, in order with the
  // pictures (drawing the storyboard): what it returns, if anything, is
  // kept as a failure.
  void run(std::function<std::string()> task);
  // Waits until every picture handed over is written; returns the failures
  // since the last call ("<path>: <reason>"), in order.
  std::vector<std::string> finish();

 private:
  struct Job {
    std::string path;
    Image image;
    int scale = 1;
    std::function<std::string()> task;  // instead of a picture
  };
  void hand_over(Job job);
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::size_t pictures_waiting_ = 0;  // of jobs_
  bool busy_ = false, stopping_ = false;
  std::vector<std::string> failures_;
  Image scaled_;  // the writer thread's own
  std::thread thread_;
};

}  // namespace vboard
