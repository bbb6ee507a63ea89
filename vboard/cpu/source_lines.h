// File and line of an address of the board image, from its DWARF line
// tables and inline records (libdw). An image without debug information
// answers nothing; every answer is cached, so that a log asking for the
// same instruction again and again pays once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct Dwfl;
struct Dwfl_Module;

namespace vboard::cpu {

struct SourceLine {
  std::string file;  // relative to the tree where the build recorded it so
  unsigned line = 0;
  explicit operator bool() const { return line != 0; }
  std::string text() const { return file + ":" + std::to_string(line); }
};

struct SourceSite {
  SourceLine own;      // the line in the body of the function the symbol names
  SourceLine inlined;  // the innermost line where the address lies in inlined code, else empty
  // "lcd.cpp:40" or "lcd.cpp:40 (inlined reg.h:12)"; empty without debug information.
  std::string text() const;
};

class SourceLines {
 public:
  explicit SourceLines(const std::string& elf_path);
  ~SourceLines();
  SourceLines(const SourceLines&) = delete;
  SourceLines& operator=(const SourceLines&) = delete;

  bool available() const { return module_ != nullptr; }
  const SourceSite& at(std::uint32_t addr);

 private:
  SourceSite lookup(std::uint32_t addr) const;
  Dwfl* dwfl_ = nullptr;
  Dwfl_Module* module_ = nullptr;
  std::unordered_map<std::uint32_t, SourceSite> cache_;
};

}  // namespace vboard::cpu
