// A small part of the Thumb-2 instruction set carried out here rather than
// by the emulator: the moves, arithmetic, compares, branches and single
// loads and stores that the firmware's busy waits and paced pin writes are
// made of. A block of such instructions that touches a register of the chip
// costs the emulator a trip through its I/O path and a return to its loop;
// carried out here, it costs a call into the board. A block with anything
// else in it (a call, a stack operation, a system instruction, the FPU) is
// left to the emulator, which stays the authority: what it does not know to
// be exactly the emulator's behaviour, decode_block refuses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Hidden, all of it: the backend's calls into the interpreter (and its
// inline helpers where they are not inlined) are then direct calls, not
// through the PLT of the module the backend is loaded as.
#pragma GCC visibility push(hidden)
namespace vboard::cpu {

enum class ThumbOp : std::uint8_t {
  And, Bic, Orr, Orn, Eor, Add, Adc, Sbc, Sub, Rsb, Mov, Mvn, Mul,  // data processing
  Movt,                                                             // the top half of rd
  Extend,                                                           // UXTB, UXTH, SXTB, SXTH
  Load, Store,
  Push, Pop,   // the registers of `imm` (a list) below / from SP, SP moved; a Pop with PC returns
  Branch,      // to `imm` when `cond` passes
  CompareBranch,  // CBZ (imm2 0) / CBNZ (imm2 1) to `imm`
  Call,        // BL: LR the next instruction, to `imm`
  Return,      // BX LR
  Divide,      // UDIV, SDIV (sign)
  ReadMask, WriteMask, SetMask,  // MRS rd, PRIMASK; MSR PRIMASK, rn; CPSID/CPSIE (imm2 1/0)
  Nop,         // NOP, IT (whose conditions the decoder hands to the instructions it covers)
};

// Where a load's or store's address is known: not at all (Dynamic), from
// the block's start SP (Stack: sp_offset), from constants the block itself
// loads (Fixed: imm is the address), or from registers the block has not
// written before it (Start: checked when the block starts).
enum class Reach : std::uint8_t { None, Dynamic, Stack, Fixed, Start };

// One instruction, decoded. Register 16 reads as zero (the operand a move
// does not have).
struct ThumbInsn {
  ThumbOp op = ThumbOp::Nop;
  std::uint8_t cond = 14;  // 14: always
  std::uint8_t rd = 16, rn = 16, rm = 16;
  bool setflags = false;
  bool writes = true;       // false: TST, TEQ, CMP, CMN (flags only)
  bool imm_operand = false; // the second operand is `imm`, else rm shifted
  bool imm_sets_carry = false;  // a logical op with S on a rotated immediate: C = bit 31 of it
  std::uint8_t shift_type = 0;  // 0 LSL, 1 LSR, 2 ASR, 3 ROR, 4 RRX
  std::uint8_t shift_n = 0;
  std::uint8_t shift_by = 16;   // a register shift: the register holding the amount (its low byte)
  std::uint8_t size = 0;    // loads and stores: bytes
  bool sign = false;        // loads: sign-extended; Extend: signed
  std::uint8_t imm2 = 0;    // Extend: bytes kept (1 or 2); CompareBranch: branch on non-zero
  std::uint32_t imm = 0;    // immediate operand, load/store offset, branch target
  std::uint32_t addr = 0;   // the instruction's own address
  Reach reach = Reach::None;
  bool writeback = false, post = false;  // [rn, #imm]! / [rn], #imm
  bool before_return = false;  // a store the block's return reads past: it must miss the return's word
  bool special = false;  // the caller's to carry out: loads, stores, pushes, pops, returns, a division that may refuse
  std::int32_t sp_offset = 0;  // Stack: the address less the block's start SP; Push/Pop: SP before it, likewise
  std::uint8_t plain_run = 0;  // not special: this and the instructions after it up to the next special one
};

// The core state the subset reads and writes.
struct ThumbState {
  std::array<std::uint32_t, 17> r{};  // r[15] unused (an instruction knows its PC), r[16] = 0
  bool n = false, z = false, c = false, v = false;
  bool primask = false;
  std::uint8_t itstate = 0;  // ITSTATE between blocks: a block may end inside an IT block
};

// The block's instructions, or nothing when one of them is outside the
// subset, or writes the PC or SP other than by a branch, a call, a return
// or a push or pop (a block may start and end inside an IT block: the
// emulator's blocks end at its pages, 1 KiB, wherever they are). So
// that a block can be handed back to the emulator whole when an access
// turns out not to be the backend's, at most one instruction of it may do
// that (an access to an address only known when it runs, a division by a
// register), and nothing before it writes anything or touches a register
// of the chip; the stack's accesses are checked when the block starts, the
// accesses to fixed addresses here (`fixed(addr, size, store)`: the
// backend makes that access). `literal(addr, size)` gives the constant at
// a literal load's address (read-only memory), or nothing.
//
// Two shapes of block are carried out by code of their own rather than
// instruction by instruction: the two blocks of a busy wait that adds up
// the counts of a down-counter between readings until they reach a number
// (delay_us on SysTick's value, as the compiler lays it out):
//   CounterPoll:  mov T, V; ldr V, [counter]; cmp T, V; beq <itself>
//   CounterSum:   it ls/hi; the counts since the last reading added to the
//                 64-bit sum H:L (with the counter's reload R across a
//                 wrap); the sum compared with C; bcc <the poll>
// Each is matched instruction by instruction, with its registers, so that
// its own code does exactly what the instructions do.
// CounterSumTail is CounterSum from its second instruction after the IT
// (the emulator ends a block at its 1 KiB pages, and the sum may straddle
// one).
//
// Two more are the blocks of a paced pin write (the edge pacer's wait on a
// cycle counter, then the write):
//   CycleWait:    any plain instructions; ldr N, [counter]; sub E, N, L;
//                 cmp E, K; bcc <the ldr>
//   StoreBranch:  str W, [A]; b <on>
enum class BlockShape : std::uint8_t { General, CounterPoll, CounterSum, CounterSumTail, CycleWait, StoreBranch };
struct ThumbBlock {
  std::vector<ThumbInsn> insns;
  int access = -1;   // index of the first load or store, -1 if none
  int refusal = -1;  // index of the instruction that may not be the backend's, -1 if none
  bool stack = false;                       // the block reaches the stack at
  std::int32_t stack_low = 0, stack_high = 0;  // [SP + low, SP + high) of its start SP
  bool returns = false;  // ends in a return: its target is checked when the block starts
  std::int32_t return_slot = -1;  // a Pop's PC: its word at SP + slot; -1: BX LR
  std::vector<std::uint8_t> start_checks;  // the Start accesses
  std::uint8_t it_start = 0, it_end = 0;   // ITSTATE at the block's start (as decoded) and end
  BlockShape shape = BlockShape::General;
  // CounterPoll: T, V. CounterSum: W, R, V, T, L, H, C, X (the sum's
  // scratch and the compare's high word). CycleWait: E, L, K.
  std::array<std::uint8_t, 8> role{};
  std::uint32_t target = 0;  // CounterSum: the poll it branches back to
};
using LiteralReader = std::optional<std::uint32_t> (*)(void* ctx, std::uint32_t addr, unsigned size);
using FixedAccess = bool (*)(void* ctx, std::uint32_t addr, unsigned size, bool store);
std::optional<ThumbBlock> decode_block(std::uint32_t addr, std::span<const std::uint8_t> code, LiteralReader literal,
                                       FixedAccess fixed, void* ctx, std::uint8_t itstate = 0);

// Instructions [from, to) of a block, carried out on `s`, but for loads,
// stores, pushes, pops and returns (the caller's). Returns the address of
// the next instruction to run: a branch or call taken ends the run.
std::uint32_t execute(const ThumbInsn* from, const ThumbInsn* to, ThumbState& s, std::uint32_t fallthrough);

// CounterPoll's instructions after its load; CounterSum's (and the
// tail's) all: the next instruction's address, as execute() gives it.
std::uint32_t finish_counter_poll(const ThumbBlock& b, ThumbState& s, std::uint32_t fallthrough);
std::uint32_t counter_sum(const ThumbBlock& b, ThumbState& s, std::uint32_t fallthrough);
// CycleWait's instructions after its load.
std::uint32_t finish_cycle_wait(const ThumbBlock& b, ThumbState& s, std::uint32_t fallthrough);

// One load or store's address.
inline std::uint32_t access_address(const ThumbInsn& i, const ThumbState& s) {
  if (i.post) return s.r[i.rn];
  return s.r[i.rn] + (i.rm == 16 ? i.imm : s.r[i.rm]);
}
// A load's value as it lands in its register (size and sign applied).
inline std::uint32_t loaded(const ThumbInsn& i, std::uint32_t raw) {
  if (i.size == 1) return i.sign ? static_cast<std::uint32_t>(static_cast<std::int8_t>(raw)) : raw & 0xFF;
  if (i.size == 2) return i.sign ? static_cast<std::uint32_t>(static_cast<std::int16_t>(raw)) : raw & 0xFFFF;
  return raw;
}
// ConditionPassed, from a table: bit NZCV of kConditions[cond] is whether
// the condition holds with those flags.
inline constexpr std::uint16_t kConditions[16] = {
    0xF0F0, 0x0F0F, 0xCCCC, 0x3333, 0xFF00, 0x00FF, 0xAAAA, 0x5555,
    0x0C0C, 0xF3F3, 0xAA55, 0x55AA, 0x0A05, 0xF5FA, 0xFFFF, 0xFFFF};
inline bool condition_passed(std::uint8_t cond, const ThumbState& s) {
  const unsigned nzcv = (s.n ? 8U : 0) | (s.z ? 4U : 0) | (s.c ? 2U : 0) | (s.v ? 1U : 0);
  return (kConditions[cond] >> nzcv) & 1;
}

}  // namespace vboard::cpu
#pragma GCC visibility pop
