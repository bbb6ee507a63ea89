/*
 * Claims a run's output folder, clears away what the previous run listed there and keeps a new
 * list for the next one. prepare() comes first, as it sets the folder and opens the manifest that
 * record() and close() use; the lock lasts as long as the object.
 */
#include "out_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vboard {
namespace fs = std::filesystem;

namespace {
// A manifest line names a file inside the directory: relative, no "..".
bool inside(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  return true;
}
}  // namespace

std::string OutDir::prepare(const fs::path& dir) {
  dir_ = dir;
  std::error_code ec;
  const auto st = fs::status(dir, ec);
  if (fs::exists(st)) {
    if (!fs::is_directory(st)) return dir.string() + ": not a directory";
  } else {
    fs::create_directories(dir, ec);
    if (ec) return dir.string() + ": cannot create: " + ec.message();
  }
  // The lock is taken before anything is removed, so a run still writing here keeps its files.
  // O_CLOEXEC stops a program started by exec from holding it on.
  lock_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_fd_ < 0) return dir.string() + ": cannot open: " + std::strerror(errno);
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return dir.string() + ": another run is writing into it; wait for it or choose another --out";
    return dir.string() + ": cannot lock: " + std::strerror(errno);
  }
  const fs::path manifest = dir / kManifestName;
  {
    std::ifstream old(manifest);
    for (std::string line; std::getline(old, line);) {
      // Normalised first: "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is
      // skipped.
      const fs::path file = fs::path(line).lexically_normal();
      if (!inside(file)) continue;
      // Only a plain file is removed: a directory or anything else put in
      // a listed file's place is left alone.
      if (fs::is_regular_file(fs::symlink_status(dir / file, ec))) fs::remove(dir / file, ec);
    }
  }
  if (!manifest_.open(manifest.string())) return manifest_.error();
  return {};
}

OutDir::~OutDir() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // the lock goes with it
}

void OutDir::record(const std::string& relative) {
  manifest_.stream() << relative << '\n';
  // Flushed name by name so that an interrupted run still leaves its list.
  manifest_.flush();
  ++files_;
}

std::string OutDir::make_subdir(const std::string& relative) {
  std::error_code ec;
  const fs::path p = dir_ / relative;
  if (fs::is_directory(p, ec)) return {};
  fs::create_directories(p, ec);
  if (ec) return p.string() + ": cannot create: " + ec.message();
  return {};
}

std::string OutDir::close() {
  manifest_.close();
  return manifest_.error();
}

}  // namespace vboard
