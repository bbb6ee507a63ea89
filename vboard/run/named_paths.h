// The files a run's command line names, each one read (an input) or
// created and replaced (an output), and the check made before anything is
// touched: no output may be an input, another output, the output folder or
// one of the run's own files in it. Files are compared by identity (device
// and inode), so "x", "./x", "../d/x", a symbolic link to x and a hard link
// to x are all x; a file that does not exist yet is known by the nearest
// folder above it that does and the rest of its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vboard {

struct RunOptions;

enum class PathRole { kInput, kOutput };

struct NamedPath {
  std::string_view option;  // "--trace"
  PathRole role;
  std::string path;  // "-" for an input: standard input
};

// The paths `o` names, in the order of the options' table of paths
// (options.cpp); empty paths (options not given) are left out.
std::vector<NamedPath> named_paths(const RunOptions& o);

// Files every run writes into its output folder, by name; a name ending in
// '*' is a prefix, one ending in '/' a folder whose files are all the run's.
inline constexpr std::string_view kRunOwnFiles[] = {
    ".vboard-files", "led.csv", "led.png", "console.txt", "access.txt", "storyboard*", "screens/",
    "window-*",  // the live window's saves
};

// "" when the paths are fine, else one line: "<option> <path>: <why>".
// The files listed in the folder's manifest (the previous run's, which this
// run removes) count as the run's own too.
std::string check_named_paths(const std::vector<NamedPath>& paths, const std::string& out_dir);

}  // namespace vboard
