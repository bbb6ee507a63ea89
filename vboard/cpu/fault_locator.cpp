/*
 * Walks a block of Thumb code from its start, works out the bytes each load or store would touch,
 * and returns the address of the first instruction whose range holds the faulting address. The
 * decoder treats 16-bit and 32-bit encodings apart and reports no access for what it does not
 * recognise. Registers are read through a callback and not updated during the walk.
 */
#include "fault_locator.h"

#include <bit>

namespace vboard::cpu {
namespace {

struct Access {
  bool is_access = false;
  std::uint32_t lo = 0, hi = 0;  // the bytes touched: [lo, hi)
};

Access range(std::uint32_t ea, std::uint32_t bytes) { return {true, ea, ea + bytes}; }

// The bytes one Thumb instruction at `pc` reads or writes, from the current registers.
Access access_of(std::uint32_t pc, std::uint16_t hw1, std::uint16_t hw2, bool wide,
                 const std::function<std::uint32_t(unsigned)>& reg) {
  // As a base, PC is the instruction's address plus 4, rounded down to a word: 0x08000102 gives
  // 0x08000104.
  const auto r = [&](unsigned n) { return n == 15 ? ((pc + 4) & ~3U) : reg(n); };
  if (!wide) {
    const unsigned rn = (hw1 >> 3) & 7, rm = (hw1 >> 6) & 7, imm5 = (hw1 >> 6) & 31;
    static constexpr std::uint8_t kRegSize[8] = {4, 2, 1, 1, 4, 2, 1, 2};  // STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
    // Bits 11 to 9 select the operation and index the size table: 0x5A00 gives 5, LDRH, 2 bytes.
    if ((hw1 & 0xF000) == 0x5000) return range(r(rn) + r(rm), kRegSize[(hw1 >> 9) & 7]);
    if ((hw1 & 0xF000) == 0x6000) return range(r(rn) + imm5 * 4, 4);
    if ((hw1 & 0xF000) == 0x7000) return range(r(rn) + imm5, 1);
    if ((hw1 & 0xF000) == 0x8000) return range(r(rn) + imm5 * 2, 2);
    if ((hw1 & 0xF000) == 0x9000) return range(reg(13) + (hw1 & 0xFF) * 4U, 4);
    if ((hw1 & 0xF800) == 0x4800) return range(r(15) + (hw1 & 0xFF) * 4U, 4);
    const auto count = static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(hw1 & 0xFF)));
    if ((hw1 & 0xFE00) == 0xB400) {  // PUSH
      // Bit 8 adds LR to the list. Pushing four registers with SP at 0x20001000 touches 0x20000FF0
      // up to 0x20001000.
      const std::uint32_t n = count + ((hw1 >> 8) & 1);
      return {true, reg(13) - 4 * n, reg(13)};
    }
    if ((hw1 & 0xFE00) == 0xBC00) return range(reg(13), 4 * (count + ((hw1 >> 8) & 1)));  // POP
    if ((hw1 & 0xF000) == 0xC000) return range(r((hw1 >> 8) & 7), 4 * count);            // STM/LDM
    return {};
  }
  const unsigned rn = hw1 & 15;
  if ((hw1 & 0xFE00) == 0xF800 && ((hw1 >> 5) & 3) != 3) {
    // Single loads and stores: size from hw1[6:5].
    const std::uint32_t bytes = 1U << ((hw1 >> 5) & 3);
    // Must precede the tests below: with PC as base, bit 7 is the offset's sign, not the choice of
    // the imm12 form.
    if (rn == 15) {
      const std::uint32_t imm12 = hw2 & 0xFFF;
      return range((hw1 & 0x80) ? r(15) + imm12 : r(15) - imm12, bytes);
    }
    if (hw1 & 0x80) return range(r(rn) + (hw2 & 0xFFF), bytes);  // imm12
    if ((hw2 & 0x0FC0) == 0) return range(r(rn) + (r(hw2 & 15) << ((hw2 >> 4) & 3)), bytes);
    if (hw2 & 0x0800) {  // imm8, with P (index) and U (add)
      const std::uint32_t imm8 = hw2 & 0xFF;
      const bool index = hw2 & 0x400, add = hw2 & 0x200;
      // A post-indexed access uses the unchanged base, the offset being applied afterwards.
      return range(index ? (add ? r(rn) + imm8 : r(rn) - imm8) : r(rn), bytes);
    }
    return {};
  }
  // With P and W both clear, this space holds exclusives and table branches, which form addresses
  // differently.
  if ((hw1 & 0xFE40) == 0xE840 && (hw1 & 0x0120)) {  // LDRD/STRD (imm)
    const std::uint32_t imm = (hw2 & 0xFFU) * 4;
    const bool index = hw1 & 0x100, add = hw1 & 0x80;
    return range(index ? (add ? r(rn) + imm : r(rn) - imm) : r(rn), 8);
  }
  if ((hw1 & 0xFE40) == 0xE800 && ((hw1 >> 7) & 3) != 0 && ((hw1 >> 7) & 3) != 3) {  // LDM/STM (IA, DB)
    const std::uint32_t n = 4U * static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(hw2)));
    return ((hw1 >> 7) & 3) == 1 ? range(r(rn), n) : Access{true, r(rn) - n, r(rn)};
  }
  if ((hw1 & 0xFE00) == 0xEC00 && (hw1 & 0x01A0) != 0 && ((hw2 >> 9) & 7) == 5) {  // VLDR/VSTR, VLDM/VSTM, VPUSH/VPOP
    const std::uint32_t imm = (hw2 & 0xFFU) * 4;
    const bool p = hw1 & 0x100, u = hw1 & 0x80, w = hw1 & 0x20;
    if (p && !w) return range(u ? r(rn) + imm : r(rn) - imm, (hw2 & 0x100) ? 8 : 4);  // VLDR/VSTR
    return p ? Access{true, r(rn) - imm, r(rn)} : range(r(rn), imm);                 // DB / IA
  }
  return {};
}

}  // namespace

std::optional<std::uint32_t> locate_data_fault(std::uint32_t block, std::span<const std::uint8_t> code,
                                               std::uint32_t fault_addr,
                                               const std::function<std::uint32_t(unsigned)>& reg) {
  for (std::size_t i = 0; i + 1 < code.size();) {
    const auto hw1 = static_cast<std::uint16_t>(code[i] | code[i + 1] << 8);
    // Top five bits of 11101, 11110 or 11111 mark a 32-bit instruction; the step below relies on
    // this to stay on instruction boundaries.
    const bool wide = (hw1 >> 11) >= 0x1D;
    const auto hw2 = wide && i + 3 < code.size() ? static_cast<std::uint16_t>(code[i + 2] | code[i + 3] << 8)
                                                 : std::uint16_t{0};
    const std::uint32_t pc = block + static_cast<std::uint32_t>(i);
    const Access a = access_of(pc, hw1, hw2, wide, reg);
    // One unsigned comparison tests both bounds. With lo 0x20000000 and hi 0x20000004, address
    // 0x20000002 gives 2 < 4, while 0x1FFFFFFF wraps to 0xFFFFFFFF and fails. An empty range never
    // matches.
    if (a.is_access && fault_addr - a.lo < a.hi - a.lo) return pc;
    i += wide ? 4 : 2;
  }
  return std::nullopt;
}

}  // namespace vboard::cpu
