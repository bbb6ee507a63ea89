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

// `program args` started in `dir` with a shell, as a user would type it
// (`prefix`: shell commands before it, such as a ulimit); wait() waits for
// it to end. The shell execs the program, so that pid is the program's.
class Started {
 public:
  Started(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
          const std::string& redirect = "", const std::string& prefix = "")
      : output_(dir / (".output-" + std::to_string(::getpid()) + "-" + std::to_string(++count()))) {
    // ASan's quarantine of freed memory would count as growth.
    std::string cmd = prefix + " cd " + quoted(dir.string()) + " && ASAN_OPTIONS=quarantine_size_mb=4 exec " +
                      quoted(program);
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " " + redirect + " >" + quoted(output_.string()) + " 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  const fs::path& output_file() const { return output_; }  // what it has printed so far
  Result wait() {
    Result r;
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peak_rss_kb = usage.ru_maxrss;
    std::ifstream in(output_);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    fs::remove(output_);
    return r;
  }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  fs::path output_;
  pid_t pid_ = -1;
};

// Runs `program args` in `dir` with a shell and waits for it.
inline Result run_in(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
                     const std::string& redirect = "", const std::string& prefix = "") {
  return Started(dir, program, args, redirect, prefix).wait();
}

// Every file under dir, as paths relative to it.
inline std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.insert(e.path().lexically_relative(dir).string());
  return out;
}

}  // namespace run_test
