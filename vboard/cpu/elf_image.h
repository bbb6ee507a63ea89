// A firmware image as the linker wrote it: the loadable segments at their
// load addresses and the symbol table, read with libelf.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vboard::cpu {

struct Segment {
  std::uint32_t load_addr;          // physical (load) address: where the bytes sit in flash
  std::vector<std::uint8_t> bytes;  // file contents; memory beyond them is zero
};

struct Symbol {
  std::uint32_t addr;  // Thumb bit cleared for functions
  std::uint32_t size;
  std::string name;    // demangled
};

// An image that cannot be run: the file or what it claims. The message
// names the file and the reason. Header-only, so that the runner, which
// loads the backend only for --elf, can tell it from other failures.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ElfImage {
 public:
  // Reads a 32-bit little-endian ARM executable; throws ImageError. Only
  // the headers, the loadable bytes and the symbol table are read, and every
  // loadable segment must lie in one of the chip's memories.
  static ElfImage load(const std::string& path);
  // The same from bytes in memory; `name` stands for the file in messages.
  static ElfImage parse(std::span<const std::uint8_t> bytes, const std::string& name);

  const std::string& path() const { return path_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // Functions, sorted by address.
  const std::vector<Symbol>& functions() const { return functions_; }
  // Address of any symbol by its (mangled or plain C) name.
  std::optional<std::uint32_t> symbol(std::string_view name) const;
  // Index into functions() of the function containing addr, or -1.
  int function_index(std::uint32_t addr) const;
  // "LCD_Clear+0x1c", or the bare address where no function covers it.
  std::string describe(std::uint32_t addr) const;

 private:
  friend struct ElfReader;
  std::string path_;
  std::vector<Segment> segments_;
  std::vector<Symbol> functions_;
  std::vector<std::pair<std::string, std::uint32_t>> symbols_;  // sorted by name
};

}  // namespace vboard::cpu
