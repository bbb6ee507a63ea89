#include "named_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "out_dir.h"

namespace vboard {
namespace fs = std::filesystem;

namespace {

// Where a path leads: the nearest existing file or folder on the way (its
// device and inode) and what is left of the name below it ("" when the path
// itself exists). Streams (devices, FIFOs, sockets) are marked: writing to
// one destroys no file, and two outputs may share /dev/null.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string rest;
  bool stream = false;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino && rest == o.rest; }
};

FileId from_stat(const struct stat& st, std::string rest) {
  const bool stream = rest.empty() && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  return {st.st_dev, st.st_ino, std::move(rest), stream};
}

std::optional<FileId> identity(const fs::path& path, int links = 0) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec).lexically_normal();
  if (ec) return std::nullopt;
  struct stat st{};
  if (::stat(abs.c_str(), &st) == 0) return from_stat(st, "");
  // A dangling symbolic link: creating the file creates its target.
  if (::lstat(abs.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && links < 8) {
    const fs::path target = fs::read_symlink(abs, ec);
    if (ec) return std::nullopt;
    return identity(target.is_absolute() ? target : abs.parent_path() / target, links + 1);
  }
  // The nearest folder above that exists, and the names below it.
  fs::path rest = abs.filename();
  for (fs::path up = abs.parent_path();; up = up.parent_path()) {
    if (::stat(up.c_str(), &st) == 0) return from_stat(st, rest.string());
    if (up == up.root_path()) return std::nullopt;
    rest = up.filename() / rest;
  }
}

std::optional<FileId> identity_of(const NamedPath& p) {
  if (p.path != "-") return identity(p.path);
  struct stat st{};  // standard input redirected from a file is that file
  if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return from_stat(st, "");
}

std::string shown(const NamedPath& p) { return std::string(p.option) + " " + p.path; }

// What the run writes into its folder, known by identity: the fixed names,
// the folders of its own, and every file already there that the run would
// replace or remove (by pattern or because the manifest lists it).
class OwnFiles {
 public:
  explicit OwnFiles(const fs::path& dir) {
    if (auto id = identity(dir)) folders_.push_back(*id);
    for (std::string_view own : kRunOwnFiles) {
      const std::string name(own.substr(0, own.size() - (own.ends_with('*') || own.ends_with('/'))));
      if (own.ends_with('/')) {
        if (auto id = identity(dir / name)) folders_.push_back(*id);
        add_existing_under(dir / name, "");
      } else if (own.ends_with('*')) {
        prefixes_.push_back(name);
        add_existing_under(dir, name);
      } else if (auto id = identity(dir / name)) {
        files_.push_back(*id);
      }
    }
    std::ifstream manifest(dir / kManifestName);
    for (std::string line; std::getline(manifest, line);)
      if (!line.empty()) add_existing(dir / line);
  }

  bool is_folder(const FileId& id) const { return !folders_.empty() && id == folders_.front(); }
  bool contains(const FileId& id) const {
    for (const FileId& f : files_)
      if (f == id) return true;
    // Not there yet: a name the run will write, in its folder or one of its own.
    const auto slash = id.rest.rfind('/');
    const std::string leaf = slash == std::string::npos ? id.rest : id.rest.substr(slash + 1);
    FileId parent = id;
    parent.rest = slash == std::string::npos ? "" : id.rest.substr(0, slash);
    if (id.rest.empty() || folders_.empty()) return false;
    if (parent == folders_.front())
      for (const std::string& p : prefixes_)
        if (leaf.starts_with(p)) return true;
    for (std::size_t i = 1; i < folders_.size(); ++i)
      if (parent == folders_[i]) return true;
    return false;
  }

 private:
  void add_existing(const fs::path& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files_.push_back(from_stat(st, ""));
  }
  void add_existing_under(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().starts_with(prefix)) add_existing(it->path());
  }

  std::vector<FileId> folders_;  // the output folder first, then its own subfolders
  std::vector<FileId> files_;
  std::vector<std::string> prefixes_;
};

}  // namespace

std::string check_named_paths(const std::vector<NamedPath>& paths, const std::string& out_dir) {
  const OwnFiles own(out_dir);
  std::vector<std::optional<FileId>> ids;
  for (const NamedPath& p : paths) ids.push_back(identity_of(p));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!ids[i] || ids[i]->stream) continue;
    const NamedPath& p = paths[i];
    if (own.is_folder(*ids[i])) return shown(p) + ": that is the output folder";
    if (p.role != PathRole::kOutput) continue;
    if (own.contains(*ids[i])) return shown(p) + ": that is one of the run's own outputs in " + out_dir;
    for (std::size_t j = 0; j < paths.size(); ++j) {
      if (j == i || !ids[j] || *ids[j] != *ids[i]) continue;
      if (paths[j].role == PathRole::kInput)
        return shown(p) + ": the same file as " + shown(paths[j]) + ", which the run reads";
      if (j < i) return shown(paths[j]) + " and " + shown(p) + " name the same file";
    }
  }
  // An input the run would remove or overwrite before it reads it.
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (paths[i].role == PathRole::kInput && ids[i] && !ids[i]->stream && own.contains(*ids[i]))
      return shown(paths[i]) + ": that is one of the run's own outputs in " + out_dir;
  return {};
}

}  // namespace vboard
