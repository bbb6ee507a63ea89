// Finding the instruction of a block whose access faulted, from the
// registers the instructions before it left.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fault_locator.h"

namespace {

using vboard::cpu::locate_data_fault;

struct Case {
  const char* what;
  std::vector<std::uint16_t> halfwords;
  std::uint32_t fault;
  int expected_offset;  // -1: no instruction of the block
};

TEST(FaultLocator, FindsTheFirstAccessCoveringTheAddress) {
  // r0..r12: 0x1000 * n; SP 0x24000400.
  const auto reg = [](unsigned n) -> std::uint32_t { return n == 13 ? 0x24000400U : 0x1000U * n; };
  const Case cases[] = {
      {"16-bit LDR imm after a move", {0x0000, 0x6851}, 0x2004, 2},        // ldr r1, [r2, #4]
      {"32-bit LDR imm12", {0xBF00, 0xF8D3, 0x0008}, 0x3008, 2},            // ldr.w r0, [r3, #8]
      {"PUSH below SP", {0xB510}, 0x24000400U - 8, 0},                      // push {r4, lr}
      {"STR register offset", {0x2000, 0x5088}, 0x3000, 2},                 // str r0, [r1, r2]
      {"STRD pre-indexed down", {0xE962, 0x0102}, 0x2000 - 8 + 4, 0},       // strd r0, r1, [r2, #-8]!
      {"VSTR double", {0x0000, 0xED83, 0x0B04}, 0x3010 + 7, 2},             // vstr d0, [r3, #16]
      {"the first of two equal loads", {0x6818, 0x6819}, 0x3000, 0},        // ldr r0,[r3]; ldr r1,[r3]
      {"an address no access covers", {0x6851}, 0x9999, -1},
      {"no access at all", {0x0000, 0xBF00}, 0x2004, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> code;
    for (std::uint16_t hw : c.halfwords) {
      code.push_back(static_cast<std::uint8_t>(hw));
      code.push_back(static_cast<std::uint8_t>(hw >> 8));
    }
    const auto pc = locate_data_fault(0x08000100, code, c.fault, reg);
    if (c.expected_offset < 0) {
      EXPECT_FALSE(pc) << c.what;
    } else {
      ASSERT_TRUE(pc) << c.what;
      EXPECT_EQ(*pc, 0x08000100U + static_cast<std::uint32_t>(c.expected_offset)) << c.what;
    }
  }
}

}  // namespace
