// The backend's own Thumb subset against the emulator: random blocks of
// the instructions it decodes, run from random registers and flags by both,
// must leave the same registers, flags and next address; the shapes of the
// down-counter wait, which have code of their own, likewise.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cstdio>
#include <random>
#include <vector>

#include "thumb_blocks.h"

namespace {

using namespace vboard::cpu;

// The code in the middle of the chip's flash: a conditional B.W reaches
// 1 MiB either way.
constexpr std::uint32_t kFlash = 0x08000000, kFlashSize = 0x200000, kCode = 0x08100000;
constexpr std::uint32_t kRam = 0x20000000, kRamSize = 0x10000;

std::optional<std::uint32_t> no_literal(void*, std::uint32_t, unsigned) { return std::nullopt; }
bool no_fixed(void*, std::uint32_t, unsigned, bool) { return false; }

// The emulator with flash and RAM, stopping at the start of the block after
// the first one it runs: that block's address and the first one's size.
class Emulator {
 public:
  Emulator() {
    EXPECT_EQ(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), UC_ERR_OK);
    uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M7);
    uc_mem_map(uc_, kFlash, kFlashSize, UC_PROT_READ | UC_PROT_EXEC);
    uc_mem_map(uc_, kRam, kRamSize, UC_PROT_ALL);
    uc_hook h;
    uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0);
  }
  ~Emulator() { uc_close(uc_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void write(std::uint32_t addr, const std::vector<std::uint8_t>& bytes) {
    uc_mem_write(uc_, addr, bytes.data(), bytes.size());
    uc_ctl_remove_cache(uc_, addr, addr + bytes.size());
  }
  // Runs the block at addr from `s`; false if the emulator stopped elsewhere.
  bool run(std::uint32_t addr, std::uint32_t size, ThumbState& s, std::uint32_t& next, std::uint32_t& first_size) {
    for (int i = 0; i < 13; ++i) uc_reg_write(uc_, UC_ARM_REG_R0 + i, &s.r[static_cast<std::size_t>(i)]);
    uc_reg_write(uc_, UC_ARM_REG_LR, &s.r[14]);
    const std::uint32_t sp = kRam + kRamSize - 256;
    uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
    const std::uint32_t nzcv = (s.n ? 1U << 31 : 0) | (s.z ? 1U << 30 : 0) | (s.c ? 1U << 29 : 0) | (s.v ? 1U << 28 : 0);
    uc_reg_write(uc_, UC_ARM_REG_APSR_NZCV, &nzcv);
    // No IT block left over from a run that stopped in one.
    const std::uint32_t xpsr_in = nzcv | 1U << 24;
    uc_reg_write(uc_, UC_ARM_REG_XPSR, &xpsr_in);
    const std::uint32_t primask = s.primask ? 1 : 0;
    uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &primask);
    blocks_ = 0;
    // Until the block's end, if no branch leaves it first.
    if (uc_emu_start(uc_, addr | 1, addr + size, 0, 0) != UC_ERR_OK) return false;
    for (int i = 0; i < 13; ++i) uc_reg_read(uc_, UC_ARM_REG_R0 + i, &s.r[static_cast<std::size_t>(i)]);
    uc_reg_read(uc_, UC_ARM_REG_LR, &s.r[14]);
    std::uint32_t xpsr = 0;
    uc_reg_read(uc_, UC_ARM_REG_XPSR, &xpsr);
    s.n = xpsr >> 31 & 1;
    s.z = xpsr >> 30 & 1;
    s.c = xpsr >> 29 & 1;
    s.v = xpsr >> 28 & 1;
    std::uint32_t mask_after = 0;
    uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &mask_after);
    s.primask = mask_after & 1;
    if (blocks_ == 1) uc_reg_read(uc_, UC_ARM_REG_PC, &second_);
    next = second_ & ~1U;
    first_size = first_size_;
    return blocks_ >= 1;
  }

 private:
  static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* user) {
    auto& e = *static_cast<Emulator*>(user);
    if (++e.blocks_ == 1) {
      e.first_size_ = size;
      return;
    }
    e.second_ = static_cast<std::uint32_t>(address);
    uc_emu_stop(uc);
  }
  uc_engine* uc_ = nullptr;
  int blocks_ = 0;
  std::uint32_t first_size_ = 0, second_ = 0;
};

std::string describe(const std::vector<std::uint8_t>& code) {
  std::string out;
  char buf[8];
  for (std::size_t i = 0; i + 1 < code.size(); i += 2) {
    std::snprintf(buf, sizeof buf, "%04X ", code[i] | code[i + 1] << 8);
    out += buf;
  }
  return out;
}

void expect_same(const ThumbState& ours, const ThumbState& theirs, std::uint32_t our_next, std::uint32_t their_next,
                 const std::vector<std::uint8_t>& code) {
  for (std::size_t r = 0; r < 15; ++r) EXPECT_EQ(ours.r[r], theirs.r[r]) << "r" << r << " after " << describe(code);
  EXPECT_EQ(ours.n, theirs.n) << "N after " << describe(code);
  EXPECT_EQ(ours.z, theirs.z) << "Z after " << describe(code);
  EXPECT_EQ(ours.c, theirs.c) << "C after " << describe(code);
  EXPECT_EQ(ours.v, theirs.v) << "V after " << describe(code);
  EXPECT_EQ(ours.primask, theirs.primask) << "PRIMASK after " << describe(code);
  EXPECT_EQ(our_next, their_next) << "next after " << describe(code);
}

ThumbState random_state(std::mt19937& rng) {
  ThumbState s;
  // Small values and ones near the limits, where carries and overflows are.
  static constexpr std::uint32_t kEdges[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x80000001};
  for (std::size_t r = 0; r < 15; ++r) {
    const unsigned pick = rng() % 3;
    s.r[r] = pick == 0 ? kEdges[rng() % 8] : pick == 1 ? rng() % 64 : static_cast<std::uint32_t>(rng());
  }
  s.r[13] = kRam + kRamSize - 256;
  const unsigned f = rng() % 16;
  s.n = f & 8;
  s.z = f & 4;
  s.c = f & 2;
  s.v = f & 1;
  s.primask = rng() % 2;
  return s;
}

void push16(std::vector<std::uint8_t>& code, std::uint32_t hw) {
  code.push_back(static_cast<std::uint8_t>(hw));
  code.push_back(static_cast<std::uint8_t>(hw >> 8));
}

// One random instruction of the families the subset decodes (and some it
// refuses), without loads, stores and branches.
void random_instruction(std::mt19937& rng, std::vector<std::uint8_t>& code) {
  const std::uint32_t r = rng();
  switch (rng() % 14) {
    case 12:  // shifts by a register, 32-bit
      push16(code, 0xFA00 | (r & 0x7F));
      push16(code, 0xF000 | (r >> 8 & 0xF0F));
      return;
    case 13:  // extends, 32-bit
      push16(code, std::array<std::uint16_t, 4>{0xFA0F, 0xFA1F, 0xFA4F, 0xFA5F}[r % 4]);
      push16(code, 0xF080 | (r >> 8 & 0xF0F));
      return;
    case 10:  // UDIV, SDIV
      push16(code, (r & 1 ? 0xFB90 : 0xFBB0) | (r >> 1 & 15));
      push16(code, 0xF0F0 | (r >> 5 & 0xF0F));
      return;
    case 11:  // MRS rd, PRIMASK; MSR PRIMASK, rn; CPSID i; CPSIE i
      switch (r % 4) {
        case 0: push16(code, 0xF3EF); push16(code, 0x8010 | (r >> 4 & 0xF00)); break;
        case 1: push16(code, 0xF380 | (r >> 4 & 15)); push16(code, 0x8810); break;
        case 2: push16(code, 0xB672); break;
        default: push16(code, 0xB662); break;
      }
      return;
    case 0: push16(code, (r % 3) << 11 | (r >> 8 & 0x7FF)); break;  // shifts by an immediate
    case 1: push16(code, 0x1800 | (r & 0x7FF)); break;              // ADD/SUB register, imm3
    case 2: push16(code, 0x2000 | (r & 0x1FFF)); break;             // MOV/CMP/ADD/SUB imm8
    case 3: push16(code, 0x4000 | (r & 0x3FF)); break;              // data processing
    case 4: push16(code, 0x4400 | (r & 0x3FF)); break;              // high registers
    case 5: push16(code, 0xB200 | (r & 0xFF)); break;               // extends
    case 6:
    case 7:
      push16(code, 0xF000 | (r & 0x05FF));  // modified immediate
      push16(code, rng() & 0x7FFF);
      break;
    case 8:
      push16(code, 0xF200 | (r & 0x05FF));  // plain immediate
      push16(code, rng() & 0x7FFF);
      break;
    default:
      push16(code, 0xEA00 | (r & 0x01FF));  // shifted register
      push16(code, rng() & 0x7FFF);
      break;
  }
}

TEST(ThumbBlocks, RandomBlocksDoWhatTheEmulatorDoes) {
  Emulator emu;
  std::mt19937 rng(20270102);
  int compared = 0, branches = 0, conditional = 0;
  for (int n = 0; n < 12000 && !HasFailure(); ++n) {
    std::vector<std::uint8_t> code;
    if (rng() % 4 == 0) {  // an IT block over what follows
      const unsigned firstcond = rng() % 14, mask = 1 + rng() % 15;
      push16(code, 0xBF00 | firstcond << 4 | mask);
    }
    const unsigned count = 1 + rng() % 5;
    for (unsigned i = 0; i < count; ++i) random_instruction(rng, code);
    switch (rng() % 5) {  // and a branch to end it
      case 0: push16(code, 0xD000 | (rng() % 14) << 8 | (rng() & 0xFF)); break;  // B<cond>
      case 1: push16(code, 0xE000 | (rng() & 0x7FF)); break;                     // B
      case 2: push16(code, 0xB100 | (rng() & 0x0AFF)); break;                    // CBZ/CBNZ
      case 3:  // BL or B.W, within 4 KiB either way; B<cond>.W
        if (rng() % 3 == 0) {
          push16(code, 0xF000 | (rng() % 14) << 6 | (rng() & 0x43F));
          push16(code, 0x8000 | (rng() & 0x2FFF));
        } else {
          push16(code, rng() % 2 ? 0xF000 : 0xF7FF);
          push16(code, (rng() % 2 ? 0xF800 : 0xB800) | (rng() & 0x7FF));
        }
        break;
      default: break;
    }
    const std::optional<ThumbBlock> b = decode_block(kCode, code, no_literal, no_fixed, nullptr);
    if (!b || b->access >= 0) continue;
    emu.write(kCode, code);
    ThumbState ours = random_state(rng), theirs = ours;
    std::uint32_t their_next = 0, size = 0;
    // The emulator's block may end before ours (it is the emulator that
    // says where blocks end); those are not compared.
    if (!emu.run(kCode, static_cast<std::uint32_t>(code.size()), theirs, their_next, size) || size != code.size())
      continue;
    const std::uint32_t our_next =
        execute(b->insns.data(), b->insns.data() + b->insns.size(), ours, kCode + static_cast<std::uint32_t>(code.size()));
    expect_same(ours, theirs, our_next, their_next, code);
    ++compared;
    branches += b->insns.back().op == ThumbOp::Branch || b->insns.back().op == ThumbOp::CompareBranch ||
                b->insns.back().op == ThumbOp::Call;
    for (const ThumbInsn& i : b->insns) conditional += i.cond != 14 && i.op != ThumbOp::Branch;
  }
  // Enough of every kind got through the decoder and the emulator.
  EXPECT_GT(compared, 3000);
  EXPECT_GT(branches, 500);
  EXPECT_GT(conditional, 500);
}

TEST(ThumbBlocks, RefusesWhatItDoesNotCarryOut) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> code;
  } cases[] = {
      {"BLX r3", {0x98, 0x47}},
      {"BX r3", {0x18, 0x47}},
      {"LDM r0!", {0x06, 0xC8}},
      {"MOV PC", {0xF7, 0x46}},
      {"ADD SP", {0x80, 0xB0}},
      {"CPSID f", {0x71, 0xB6}},
      {"MSR BASEPRI", {0x80, 0xF3, 0x11, 0x88}},
      {"WFI", {0x30, 0xBF}},
      {"SVC", {0x00, 0xDF}},
      {"a second access at an address the block computed", {0x08, 0x68, 0x41, 0x68}},
      {"a stacked store before such an access", {0x00, 0x90, 0x01, 0x32, 0x11, 0x68}},
      {"a division by a register after a store", {0x00, 0x90, 0xB3, 0xFB, 0xF2, 0xF3}},
      {"a return after a stacked store", {0x00, 0x90, 0x00, 0xBD}},
      {"a return through LR after writing it", {0x86, 0x46, 0x70, 0x47}},
      {"a literal load it cannot read", {0x01, 0x4B}},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_block(kCode, c.code, no_literal, no_fixed, nullptr)) << c.what;
}

// The emulator ends a block at its 1 KiB pages, inside an IT block too: the
// rest of the IT block is the next block's, with the conditions left.
TEST(ThumbBlocks, AnItBlockGoesOnInTheNextBlock) {
  const std::vector<std::uint8_t> first = {0x0C, 0xBF, 0x01, 0x30};  // ite eq; addeq r0, #1
  const std::vector<std::uint8_t> second = {0x01, 0x31, 0x02, 0x32};  // addne r1, #1; adds r2, #1
  const std::optional<ThumbBlock> a = decode_block(kCode, first, no_literal, no_fixed, nullptr);
  ASSERT_TRUE(a);
  ASSERT_NE(a->it_end, 0);
  const std::optional<ThumbBlock> b = decode_block(kCode + 4, second, no_literal, no_fixed, nullptr, a->it_end);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->it_start, a->it_end);
  EXPECT_EQ(b->it_end, 0);
  EXPECT_EQ(b->insns[0].cond, 1);   // NE: the else of the IT block
  EXPECT_FALSE(b->insns[0].setflags);
  EXPECT_EQ(b->insns[1].cond, 14);  // after it
  EXPECT_TRUE(b->insns[1].setflags);
}

// The wait of delay_us as the compiler lays it out: the poll of the counter
// (mov r3, r1; ldr r1, [r5, #24]; cmp r3, r1; beq) and the sum of the counts
// (itet ls; subls r7, r6, r1; subhi r3, r3, r1; addls r3, r3, r7; adds r2,
// r3, r2; adc.w r4, r4, #0; cmp r2, r0; sbcs.w r3, r4, #0; bcc <poll>).
const std::vector<std::uint8_t> kPoll = {0x0B, 0x46, 0xA9, 0x69, 0x8B, 0x42, 0xFB, 0xD0};
const std::vector<std::uint8_t> kSum = {0x96, 0xBF, 0x77, 0x1A, 0x5B, 0x1A, 0xDB, 0x19, 0x9A, 0x18,
                                        0x44, 0xF1, 0x00, 0x04, 0x82, 0x42, 0x74, 0xF1, 0x00, 0x03, 0xF0, 0xD3};

TEST(ThumbBlocks, TheCounterWaitsCodeDoesWhatItsInstructionsDo) {
  constexpr std::uint32_t kPollAt = kCode, kSumAt = kCode + 8;
  const std::optional<ThumbBlock> poll = decode_block(kPollAt, kPoll, no_literal, no_fixed, nullptr);
  const std::optional<ThumbBlock> sum = decode_block(kSumAt, kSum, no_literal, no_fixed, nullptr);
  ASSERT_TRUE(poll && sum);
  ASSERT_EQ(poll->shape, BlockShape::CounterPoll);
  ASSERT_EQ(sum->shape, BlockShape::CounterSum);
  EXPECT_EQ(sum->target, kPollAt);
  // One register different, and it is no longer the shape.
  std::vector<std::uint8_t> other = kSum;
  other[8] = 0x9B;  // adds r3, r3, r2
  const std::optional<ThumbBlock> plain = decode_block(kSumAt, other, no_literal, no_fixed, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->shape, BlockShape::General);

  // The sum split after its first subtraction, as at a page of the emulator.
  const std::vector<std::uint8_t> head(kSum.begin(), kSum.begin() + 4), rest(kSum.begin() + 4, kSum.end());
  const std::optional<ThumbBlock> sum_head = decode_block(kSumAt, head, no_literal, no_fixed, nullptr);
  ASSERT_TRUE(sum_head);
  const std::optional<ThumbBlock> tail = decode_block(kSumAt + 4, rest, no_literal, no_fixed, nullptr, sum_head->it_end);
  ASSERT_TRUE(tail);
  ASSERT_EQ(tail->shape, BlockShape::CounterSumTail);
  EXPECT_EQ(tail->target, kPollAt);

  Emulator emu;
  emu.write(kPollAt, kPoll);
  emu.write(kSumAt, kSum);
  std::mt19937 rng(7);
  for (int n = 0; n < 2000 && !HasFailure(); ++n) {
    ThumbState start = random_state(rng);
    // Readings and sums where the wrap, the 64-bit carry and the end are.
    const std::uint32_t counter_value = rng() % 2 ? start.r[3] : static_cast<std::uint32_t>(rng());
    start.r[5] = kRam;
    const std::vector<std::uint8_t> value = {static_cast<std::uint8_t>(counter_value), static_cast<std::uint8_t>(counter_value >> 8),
                                             static_cast<std::uint8_t>(counter_value >> 16),
                                             static_cast<std::uint8_t>(counter_value >> 24)};
    emu.write(kRam + 24, value);

    ThumbState ours = start, theirs = start;
    std::uint32_t their_next = 0, size = 0;
    ASSERT_TRUE(emu.run(kPollAt, 8, theirs, their_next, size));
    ours.r[poll->role[0]] = ours.r[poll->role[1]];
    ours.r[poll->insns[1].rd] = counter_value;
    const std::uint32_t our_next = finish_counter_poll(*poll, ours, kSumAt);
    expect_same(ours, theirs, our_next, their_next, kPoll);

    ThumbState sum_ours = random_state(rng);
    sum_ours.r[13] = start.r[13];
    ThumbState sum_theirs = sum_ours, sum_generic = sum_ours;
    ASSERT_TRUE(emu.run(kSumAt, static_cast<std::uint32_t>(kSum.size()), sum_theirs, their_next, size));
    const std::uint32_t end = kSumAt + static_cast<std::uint32_t>(kSum.size());
    const std::uint32_t sum_next = counter_sum(*sum, sum_ours, end);
    expect_same(sum_ours, sum_theirs, sum_next, their_next, kSum);
    const std::uint32_t generic_next = execute(sum->insns.data(), sum->insns.data() + sum->insns.size(), sum_generic, end);
    expect_same(sum_generic, sum_theirs, generic_next, their_next, kSum);

    // Split: the head instruction by instruction, the tail by its own code.
    ThumbState split = random_state(rng);
    split.r[13] = start.r[13];
    ThumbState split_generic = split;
    execute(sum_head->insns.data(), sum_head->insns.data() + sum_head->insns.size(), split, kSumAt + 4);
    execute(sum_head->insns.data(), sum_head->insns.data() + sum_head->insns.size(), split_generic, kSumAt + 4);
    const std::uint32_t tail_next = counter_sum(*tail, split, end);
    const std::uint32_t tail_generic =
        execute(tail->insns.data(), tail->insns.data() + tail->insns.size(), split_generic, end);
    expect_same(split, split_generic, tail_next, tail_generic, rest);
  }
}

}  // namespace

namespace {

// The edge pacer's blocks: a wait on the cycle counter with nothing, a move
// or an IT-selected level before it (ldr r7, [r2]; sub.w lr, r7, ip; cmp
// lr, r3; bcc <the ldr>), and the write after it (str r7, [r4]; b <on>).
const std::vector<std::uint8_t> kWait = {0x17, 0x68, 0xA7, 0xEB, 0x0C, 0x0E, 0x9E, 0x45, 0xFA, 0xD3};
const std::vector<std::uint8_t> kWaitAfterMove = {0x4F, 0xF4, 0x00, 0x51, 0x17, 0x68, 0xA7, 0xEB,
                                                  0x0C, 0x0E, 0x9E, 0x45, 0xFA, 0xD3};
// tst.w r0, #64; ite eq; moveq.w lr, #0xA0000000; movne lr, r5; ldr.w ip, [r2];
// sub.w r9, ip, r7; cmp r9, r3; bcc <the ldr>
const std::vector<std::uint8_t> kWaitAfterLevel = {0x10, 0xF0, 0x40, 0x0F, 0x0C, 0xBF, 0x4F, 0xF0, 0x20, 0x4E, 0xAE, 0x46,
                                                   0xD2, 0xF8, 0x00, 0xC0, 0xAC, 0xEB, 0x07, 0x09, 0x99, 0x45, 0xF9, 0xD3};
const std::vector<std::uint8_t> kWrite = {0x27, 0x60, 0xFF, 0xE7};

TEST(ThumbBlocks, ThePacersBlocksDoWhatTheirInstructionsDo) {
  Emulator emu;
  std::mt19937 rng(11);
  for (const std::vector<std::uint8_t>* code : {&kWait, &kWaitAfterMove, &kWaitAfterLevel}) {
    const std::optional<ThumbBlock> b = decode_block(kCode, *code, no_literal, no_fixed, nullptr);
    ASSERT_TRUE(b) << describe(*code);
    ASSERT_EQ(b->shape, BlockShape::CycleWait) << describe(*code);
    emu.write(kCode, *code);
    const std::uint32_t end = kCode + static_cast<std::uint32_t>(code->size());
    const ThumbInsn& load = b->insns[b->insns.size() - 4];
    for (int n = 0; n < 1000 && !HasFailure(); ++n) {
      ThumbState start = random_state(rng);
      start.r[2] = kRam + 24;
      // Counts just short of the wait's end, at it and past it, and across a wrap.
      const std::uint32_t since = start.r[load.rd == 7 ? 12 : 7];
      const std::uint32_t counter = rng() % 2 ? since + start.r[3] + rng() % 3 - 1 : static_cast<std::uint32_t>(rng());
      const std::vector<std::uint8_t> value = {static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
                                               static_cast<std::uint8_t>(counter >> 16), static_cast<std::uint8_t>(counter >> 24)};
      emu.write(kRam + 24, value);
      ThumbState ours = start, theirs = start;
      std::uint32_t their_next = 0, size = 0;
      ASSERT_TRUE(emu.run(kCode, static_cast<std::uint32_t>(code->size()), theirs, their_next, size));
      execute(b->insns.data(), &load, ours, end);
      ours.r[load.rd] = counter;
      expect_same(ours, theirs, finish_cycle_wait(*b, ours, end), their_next, *code);
    }
  }
  const std::optional<ThumbBlock> write = decode_block(kCode, kWrite, no_literal, no_fixed, nullptr);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->shape, BlockShape::StoreBranch);
  EXPECT_EQ(write->target, kCode + 4);

  // One field off, and it is no longer the shape.
  const auto changed = [](std::vector<std::uint8_t> code, std::size_t at, std::uint8_t byte) {
    code[at] = byte;
    return code;
  };
  const std::vector<std::vector<std::uint8_t>> others = {
      changed(kWait, 6, 0x9C),    // cmp ip, r3: not the difference
      changed(kWait, 9, 0xD2),    // bcs
      changed(kWait, 8, 0xF8),    // bcc to before the ldr
      changed(kWait, 1, 0x78),    // ldrb
      changed(kWait, 2, 0xB7),    // subs.w
      changed(kWrite, 1, 0x70),   // strb
      changed(kWrite, 3, 0xD0),   // beq
  };
  for (const std::vector<std::uint8_t>& code : others) {
    const std::optional<ThumbBlock> b = decode_block(kCode, code, no_literal, no_fixed, nullptr);
    ASSERT_TRUE(b) << describe(code);
    EXPECT_EQ(b->shape, BlockShape::General) << describe(code);
  }
}

}  // namespace
