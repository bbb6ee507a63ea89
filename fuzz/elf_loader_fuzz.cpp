// The board-image loader on arbitrary bytes: each input is an image or one
// ImageError, never a crash, and an image it returns holds only segments
// that lie in the chip's memories, no more bytes than those hold, and
// symbols that can be looked up.
#include <cstdint>
#include <span>

#include "address_map.h"
#include "elf_image.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto image = vboard::cpu::ElfImage::parse(std::span(data, size), "input");
    std::uint64_t total = 0;
    for (const auto& s : image.segments()) {
      if (!vboard::in_memories(s.load_addr, s.bytes.size())) fuzz::finding("a segment outside the chip's memories");
      total += s.bytes.size();
    }
    std::uint64_t chip = 0;
    for (const vboard::MemoryRegion& r : vboard::kMemories) chip += r.size;
    if (total > chip) fuzz::finding("more segment bytes than the chip's memories");
    for (const auto& f : image.functions()) {
      if (image.function_index(f.addr) < 0) fuzz::finding("a function that does not contain its own address");
      (void)image.describe(f.addr + 2);
    }
    (void)image.symbol("_estack");
  } catch (const vboard::cpu::ImageError& e) {
    if (!*e.what()) fuzz::finding("refused without a reason");
  }
  return 0;
}
