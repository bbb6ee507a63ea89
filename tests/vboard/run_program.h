// Running a program of the build as a user would, from a shell, for the
// command-line tests: exit status, what it said, its peak memory.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace run_test {
namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string output;  // standard output and standard error together
  long peak_rss_kb = 0;
};

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `program args` in `dir` with a shell, as a user would type it.
inline Result run_in(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
              const std::string& redirect = "") {
  // ASan's quarantine of freed memory would count as growth.
  std::string cmd = "cd " + quoted(dir.string()) + " && ASAN_OPTIONS=quarantine_size_mb=4 exec " + quoted(program);
  for (const auto& a : args) cmd += " " + quoted(a);
  cmd += " " + redirect + " >" + quoted((dir / ".output").string()) + " 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Result r;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peak_rss_kb = usage.ru_maxrss;
  std::ifstream in(dir / ".output");
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  fs::remove(dir / ".output");
  return r;
}

// Every file under dir, as paths relative to it.
inline std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

}  // namespace run_test
