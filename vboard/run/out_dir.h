// The output directory of a run. The runner removes only what it wrote
// itself: each file it writes is listed in the directory's manifest as it
// is written, and the next run into the same directory removes the listed
// files (and nothing else) before it starts. A run holds an exclusive lock
// on the directory (flock) from before it removes anything until it ends,
// so that a second run into the same directory is refused.
#pragma once

#include <filesystem>
#include <string>

#include "output_file.h"

namespace vboard {

inline constexpr const char* kManifestName = ".vboard-files";

class OutDir {
 public:
  OutDir() = default;
  ~OutDir();
  OutDir(const OutDir&) = delete;
  OutDir& operator=(const OutDir&) = delete;

  // Creates the directory if needed, checks it is one and writable, locks
  // it, removes the previous run's files. Returns "" or "<path>: <reason>".
  std::string prepare(const std::filesystem::path& dir);
  const std::filesystem::path& path() const { return dir_; }
  // Lists `relative` (a file under the directory) in the manifest; call it
  // before the file is created, so a run stopped half-way still lists it.
  void record(const std::string& relative);
  // Creates a subdirectory (once); "" or "<path>: <reason>".
  std::string make_subdir(const std::string& relative);
  // The manifest closed; "" or "<path>: <reason>".
  std::string close();
  std::size_t files() const { return files_; }

 private:
  std::filesystem::path dir_;
  OutputFile manifest_;
  std::size_t files_ = 0;
  int lock_fd_ = -1;  // the directory, flock'ed for the run
};

}  // namespace vboard
