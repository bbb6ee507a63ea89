// Extended regular expressions (POSIX, from the C library) for tests that
// look for patterns in a program's output or a generated file. <regex>
// would do the same, but one use of it costs a test source more compile
// time than all its tests together (seconds; tens under the sanitizers).
//
// Write [0-9] and [[:space:]] rather than \d and \s; a newline in a pattern
// is a newline character in the string, not a backslash sequence.
#pragma once

#include <regex.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace text_pattern {

// Multi_line: '.' and [^...] stop at line ends, as with <regex>'s default
// grammar; otherwise they match newlines too.
enum class Lines { Multi_line, Across };

class Pattern {
 public:
  explicit Pattern(const std::string& ere, Lines lines = Lines::Multi_line) {
    const int flags = REG_EXTENDED | (lines == Lines::Multi_line ? REG_NEWLINE : 0);
    if (const int err = regcomp(&re_, ere.c_str(), flags); err != 0) {
      char message[256];
      regerror(err, &re_, message, sizeof message);
      throw std::invalid_argument("bad pattern /" + ere + "/: " + message);
    }
  }
  ~Pattern() { regfree(&re_); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Each match in `text`, left to right, as the whole match and its groups
  // (an unmatched group is empty).
  std::vector<std::vector<std::string>> all(const std::string& text) const {
    std::vector<std::vector<std::string>> found;
    std::vector<regmatch_t> m(re_.re_nsub + 1);
    const char* at = text.c_str();
    const char* const end = at + text.size();
    while (at <= end && regexec(&re_, at, m.size(), m.data(), at == text.c_str() ? 0 : REG_NOTBOL) == 0) {
      std::vector<std::string> groups;
      for (const regmatch_t& g : m) groups.emplace_back(g.rm_so < 0 ? "" : std::string(at + g.rm_so, at + g.rm_eo));
      found.push_back(std::move(groups));
      at += m[0].rm_eo > m[0].rm_so ? m[0].rm_eo : m[0].rm_eo + 1;  // an empty match moves on by one
    }
    return found;
  }
  bool found_in(const std::string& text) const { return regexec(&re_, text.c_str(), 0, nullptr, 0) == 0; }

 private:
  regex_t re_;
};

// Whether the pattern matches somewhere in `text`.
inline bool contains(const std::string& text, const std::string& ere) { return Pattern(ere).found_in(text); }

// Whether the pattern matches the whole of `text`.
inline bool matches(const std::string& text, const std::string& ere) {
  return Pattern("^(" + ere + ")$", Lines::Across).found_in(text);
}

}  // namespace text_pattern
