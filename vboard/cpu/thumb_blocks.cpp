// The Thumb-2 subset of thumb_blocks.h: decoding by the ARMv7-M encodings,
// execution by their pseudocode (AddWithCarry, Shift_C, ThumbExpandImm_C).
#include "thumb_blocks.h"

#include <algorithm>

namespace vboard::cpu {
namespace {

// Turns a run of Thumb code into a block of decoded instructions and carries such a block out on a
// register state. decode_block() feeds the halfwords in address order to Decoder, which hands the
// IT state on from one instruction to the next. place_accesses() then sorts memory accesses by how
// their address can be known, and match_shape() uses its results to look for a few known patterns.
// execute() skips memory instructions, which its caller has to do; matched shapes have functions
// that compute them directly. Register slot 16 stands for zero or for no register, so it must hold
// 0.
constexpr std::uint8_t kZero = 16, kSp = 13, kPc = 15;

// The data-processing ops of the 32-bit encodings, by their op field; Nop
// where the subset has none.
constexpr ThumbOp kDataOps[16] = {ThumbOp::And, ThumbOp::Bic, ThumbOp::Orr, ThumbOp::Orn, ThumbOp::Eor, ThumbOp::Nop,
                                  ThumbOp::Nop, ThumbOp::Nop, ThumbOp::Add, ThumbOp::Nop, ThumbOp::Adc, ThumbOp::Sbc,
                                  ThumbOp::Nop, ThumbOp::Sub, ThumbOp::Rsb, ThumbOp::Nop};

// Flips the sign bit, then subtracts its weight: 0xFE with 8 bits becomes 0x7E, less 0x80 gives
// 0xFFFFFFFE. Bits of v above the given width must be clear, as they are not masked off here.
std::uint32_t sign_extend(std::uint32_t v, unsigned bits) {
  const std::uint32_t m = 1U << (bits - 1);
  return (v ^ m) - m;
}

// ThumbExpandImm: the value; whether C takes its bit 31 (a rotated form).
std::uint32_t expand_imm(std::uint32_t imm12, bool& rotated) {
  const std::uint32_t b = imm12 & 0xFF;
  // A nonzero top pair of bits means a rotated byte; otherwise the next two bits choose how the
  // byte is repeated over the word.
  rotated = (imm12 >> 10) != 0;
  if (!rotated) {
    switch ((imm12 >> 8) & 3) {
      case 0: return b;
      case 1: return b << 16 | b;
      case 2: return b << 24 | b << 8;
      default: return b << 24 | b << 16 | b << 8 | b;
    }
  }
  // The byte's top bit is implied and its place in the encoding belongs to the rotation. The count
  // is at least 8 here, because one of the top two bits of imm12 is set, so neither shift reaches
  // 32. For 0x47F the byte is 0xFF and the count 8, which gives 0xFF000000.
  const std::uint32_t unrotated = 0x80 | (imm12 & 0x7F);
  const unsigned n = (imm12 >> 7) & 31;
  return unrotated >> n | unrotated << (32 - n);
}

bool low(unsigned r) { return r < 8; }

// Decodes one instruction per call and remembers where it stands in an IT block, so the calls must
// follow the code in address order. A nonzero itstate at the start means the code begins inside an
// IT block whose IT instruction came earlier.
class Decoder {
 public:
  Decoder(LiteralReader literal, void* ctx, std::uint8_t itstate) : literal_(literal), ctx_(ctx), itstate_(itstate) {}

  // One instruction at `addr`; false: outside the subset.
  bool decode(std::uint32_t addr, std::uint16_t hw, std::uint16_t hw2, bool wide, ThumbInsn& i) {
    i = ThumbInsn{};
    i.addr = addr;
    // Taken before decoding, because an IT instruction sets itstate_ itself. With in_it_ still
    // false for it, the advance below is skipped and its first condition is kept for the next
    // instruction.
    in_it_ = itstate_ != 0;
    // The upper four bits of the IT state are the condition of the current instruction.
    if (in_it_) i.cond = static_cast<std::uint8_t>(itstate_ >> 4);
    const bool ok = wide ? decode32(hw, hw2, i) : decode16(hw, i);
    // Moves to the next condition: the top three bits stay and the low five shift left, until only
    // the end marker is left. ITE EQ starts with 0x0C, condition 0 (EQ); the shift gives 0x18,
    // condition 1 (NE); its low three bits are 0, so the block ends. This happens after decoding,
    // so the decoders still see the state of their own instruction.
    if (in_it_) itstate_ = (itstate_ & 7) == 0 ? 0 : static_cast<std::uint8_t>((itstate_ & 0xE0) | ((itstate_ << 1) & 0x1F));
    return ok;
  }
  // The state after the last decoded instruction; nonzero when the IT block reaches beyond it.
  std::uint8_t itstate() const { return itstate_; }

 private:
  LiteralReader literal_;
  void* ctx_;
  std::uint8_t itstate_ = 0;
  bool in_it_ = false;

  // A 16-bit data op: flags only outside an IT block.
  bool data16(ThumbInsn& i, ThumbOp op, unsigned rd, unsigned rn) {
    i.op = op;
    i.rd = static_cast<std::uint8_t>(rd);
    i.rn = static_cast<std::uint8_t>(rn);
    // Compares have to set the flags even inside an IT block, so their cases set this again after
    // the call.
    i.setflags = !in_it_;
    return true;
  }
  bool imm_operand(ThumbInsn& i, std::uint32_t imm) {
    i.imm_operand = true;
    i.imm = imm;
    return true;
  }
  // A load from the literal pool becomes a move of a constant: the word is read now, through the
  // reader, and execution needs no memory for it. It also lets place_accesses() treat the value as
  // a known address. The block keeps the value it read, so it does not follow a later change of
  // that memory. Without a value from the reader the instruction is refused.
  bool literal_load(ThumbInsn& i, unsigned rt, std::uint32_t at, unsigned size) {
    const std::optional<std::uint32_t> v = literal_(ctx_, at, size);
    if (!v) return false;
    i.op = ThumbOp::Mov;
    i.rd = static_cast<std::uint8_t>(rt);
    return imm_operand(i, *v);
  }
  // Fills in a base and an offset only. A form with an index register sets rm itself after the
  // call, and a sign-extending form sets sign.
  bool access(ThumbInsn& i, bool load, unsigned rt, unsigned rn, unsigned size, std::uint32_t offset) {
    i.op = load ? ThumbOp::Load : ThumbOp::Store;
    i.rd = static_cast<std::uint8_t>(rt);
    i.rn = static_cast<std::uint8_t>(rn);
    i.size = static_cast<std::uint8_t>(size);
    i.imm = offset;
    return true;
  }

  bool decode16(std::uint16_t hw, ThumbInsn& i) {
    const unsigned top5 = hw >> 11;
    if (top5 <= 2) {  // LSL, LSR, ASR by an immediate (LSL #0: MOVS)
      const unsigned n = (hw >> 6) & 31;
      data16(i, ThumbOp::Mov, hw & 7, kZero);
      i.rm = static_cast<std::uint8_t>((hw >> 3) & 7);
      i.shift_type = static_cast<std::uint8_t>(top5);
      // LSR and ASR encode a shift by 32 as 0. The count is stored as 32, since shift_c() takes 0
      // as no shift at all and would leave the carry alone.
      i.shift_n = static_cast<std::uint8_t>(top5 != 0 && n == 0 ? 32 : n);
      return true;
    }
    if (top5 == 3) {  // ADD, SUB: register or 3-bit immediate
      data16(i, (hw >> 9) & 1 ? ThumbOp::Sub : ThumbOp::Add, hw & 7, (hw >> 3) & 7);
      if ((hw >> 10) & 1) return imm_operand(i, (hw >> 6) & 7);
      i.rm = static_cast<std::uint8_t>((hw >> 6) & 7);
      return true;
    }
    if (top5 <= 7) {  // MOV, CMP, ADD, SUB with an 8-bit immediate
      const unsigned rdn = (hw >> 8) & 7;
      switch (top5) {
        case 4: data16(i, ThumbOp::Mov, rdn, kZero); break;
        // CMP is a subtraction that keeps only its flags. They are forced on, because data16()
        // turns them off inside an IT block.
        case 5:
          data16(i, ThumbOp::Sub, rdn, rdn);
          i.writes = false;
          i.setflags = true;
          break;
        case 6: data16(i, ThumbOp::Add, rdn, rdn); break;
        default: data16(i, ThumbOp::Sub, rdn, rdn); break;
      }
      return imm_operand(i, hw & 0xFF);
    }
    if ((hw >> 10) == 0x10) {  // data processing on low registers
      const unsigned opc = (hw >> 6) & 15, rm = (hw >> 3) & 7, rdn = hw & 7;
      // Indexed by the 4-bit opcode. TST, CMP and CMN share And, Sub and Add with the forms that
      // write a result and are told apart below by writes. The shifts by a register are Nop in the
      // table and return before it is used.
      static constexpr ThumbOp kOps[16] = {ThumbOp::And, ThumbOp::Eor, ThumbOp::Nop, ThumbOp::Nop,
                                           ThumbOp::Nop, ThumbOp::Adc, ThumbOp::Sbc, ThumbOp::Nop,
                                           ThumbOp::And, ThumbOp::Rsb, ThumbOp::Sub, ThumbOp::Add,
                                           ThumbOp::Orr, ThumbOp::Mul, ThumbOp::Bic, ThumbOp::Mvn};
      if (opc == 2 || opc == 3 || opc == 4 || opc == 7) {  // LSL, LSR, ASR, ROR by a register
        data16(i, ThumbOp::Mov, rdn, kZero);
        i.rm = static_cast<std::uint8_t>(rdn);
        // LSL, LSR and ASR are opcodes 2, 3 and 4 and become shift types 0, 1 and 2; ROR is 7 and
        // becomes 3.
        i.shift_type = static_cast<std::uint8_t>(opc == 7 ? 3 : opc - 2);
        i.shift_by = static_cast<std::uint8_t>(rm);
        return true;
      }
      if (kOps[opc] == ThumbOp::Nop) return false;
      data16(i, kOps[opc], rdn, opc == 15 ? kZero : rdn);
      i.rm = static_cast<std::uint8_t>(rm);
      if (opc == 8 || opc == 10 || opc == 11) {  // TST, CMP, CMN
        i.writes = false;
        i.setflags = true;
      }
      // The encoding has its one source in the rm field, but the reversed subtraction computes
      // operand less rn, so the register moves to rn and the operand becomes the constant 0.
      if (opc == 9) {  // RSB rd, rn, #0
        i.rn = static_cast<std::uint8_t>(rm);
        i.rm = kZero;
        return imm_operand(i, 0);
      }
      return true;
    }
    if (hw == 0x4770) {  // BX LR
      if (in_it_) return false;
      i.op = ThumbOp::Return;
      return true;
    }
    if ((hw & 0xFE00) == 0xB400 || (hw & 0xFE00) == 0xBC00) {  // PUSH, POP
      const bool pop = hw & 0x0800;
      // Bit 8 adds one register beyond r0 to r7: the PC for POP, the LR for PUSH. So 0xB510, PUSH
      // {r4, lr}, gives the list 0x4010, and 0xBD10, POP {r4, pc}, gives 0x8010.
      const std::uint32_t list = (hw & 0xFFU) | ((hw & 0x100) ? (pop ? 1U << 15 : 1U << 14) : 0);
      if (in_it_ || list == 0) return false;
      i.op = pop ? ThumbOp::Pop : ThumbOp::Push;
      i.imm = list;
      return true;
    }
    if (hw == 0xB672 || hw == 0xB662) {  // CPSID i, CPSIE i
      if (in_it_) return false;
      i.op = ThumbOp::SetMask;
      // 1 sets PRIMASK and so masks interrupts; 0 clears it.
      i.imm2 = hw == 0xB672;
      return true;
    }
    if ((hw >> 10) == 0x11) {  // ADD, CMP, MOV on any registers; BX, BLX
      // The fourth bit of rd sits apart, in bit 7 of the halfword, while rm has its four bits
      // together. ADD and MOV in this group leave the flags alone, unlike their low-register forms
      // above.
      const unsigned op = (hw >> 8) & 3, rd = ((hw >> 4) & 8) | (hw & 7), rm = (hw >> 3) & 15;
      if (op == 3 || rm == kPc || rm == kSp || rd == kPc || rd == kSp) return false;
      i.rd = static_cast<std::uint8_t>(rd);
      i.rm = static_cast<std::uint8_t>(rm);
      if (op == 0) {
        i.op = ThumbOp::Add;
        i.rn = static_cast<std::uint8_t>(rd);
      } else if (op == 1) {
        if (low(rd) && low(rm)) return false;  // unpredictable
        i.op = ThumbOp::Sub;
        i.rn = static_cast<std::uint8_t>(rd);
        i.writes = false;
        i.setflags = true;
      } else {
        i.op = ThumbOp::Mov;
        i.rn = kZero;
      }
      return true;
    }
    // The base is the PC, 4 ahead of the instruction, rounded down to a word. At 0x1002 with an
    // offset field of 1 the literal lies at 0x1004 + 4 = 0x1008.
    if (top5 == 9) return literal_load(i, (hw >> 8) & 7, ((i.addr + 4) & ~3U) + (hw & 0xFF) * 4U, 4);
    if ((hw >> 12) == 5) {  // load/store with a register offset
      // Indexed by bits 9 to 11 of the halfword. The sign-extending loads are entries 3 (byte) and
      // 7 (halfword).
      static constexpr struct {
        bool load;
        std::uint8_t size;
        bool sign;
      } kForms[8] = {{false, 4, false}, {false, 2, false}, {false, 1, false}, {true, 1, true},
                     {true, 4, false},  {true, 2, false},  {true, 1, false},  {true, 2, true}};
      const auto& f = kForms[(hw >> 9) & 7];
      access(i, f.load, hw & 7, (hw >> 3) & 7, f.size, 0);
      i.sign = f.sign;
      i.rm = static_cast<std::uint8_t>((hw >> 6) & 7);
      return true;
    }
    if ((hw >> 13) == 3) {  // LDR/STR, LDRB/STRB with a 5-bit immediate
      const bool byte = (hw >> 12) & 1;
      const unsigned imm5 = (hw >> 6) & 31;
      // The offset field counts in units of the access size: bytes reach up to 31, words up to
      // 124.
      return access(i, (hw >> 11) & 1, hw & 7, (hw >> 3) & 7, byte ? 1 : 4, byte ? imm5 : imm5 * 4);
    }
    if ((hw >> 12) == 8) return access(i, (hw >> 11) & 1, hw & 7, (hw >> 3) & 7, 2, ((hw >> 6) & 31) * 2U);
    if ((hw >> 12) == 9) return access(i, (hw >> 11) & 1, (hw >> 8) & 7, kSp, 4, (hw & 0xFF) * 4U);
    if ((hw & 0xFF00) == 0xBF00) {
      if ((hw & 0xF) == 0) return hw == 0xBF00;  // NOP; not WFI, WFE, SEV, YIELD
      if (in_it_) return false;
      const unsigned firstcond = (hw >> 4) & 15;
      // With AL as the first condition, only a mask of a single set bit is accepted: a further
      // "else" entry would invert AL to condition 15, which is no condition.
      if (firstcond == 15 || (firstcond == 14 && __builtin_popcount(hw & 0xF) != 1)) return false;
      // Condition and mask are taken over as they stand and apply from the next instruction on.
      // The IT itself stays in the block as a Nop, which match_shape() counts on.
      itstate_ = static_cast<std::uint8_t>(hw & 0xFF);
      i.op = ThumbOp::Nop;
      return true;
    }
    if ((hw & 0xF500) == 0xB100) {  // CBZ, CBNZ
      if (in_it_) return false;
      i.op = ThumbOp::CompareBranch;
      i.rn = static_cast<std::uint8_t>(hw & 7);
      i.imm2 = (hw >> 11) & 1;
      // The offset is unsigned, so these branches only go forward, by at most 64 + 62 = 126 bytes
      // from the PC.
      i.imm = i.addr + 4 + ((((hw >> 9) & 1) << 6) | (((hw >> 3) & 31) << 1));
      return true;
    }
    if ((hw & 0xFF00) == 0xB200) {  // SXTH, SXTB, UXTH, UXTB
      const unsigned opc = (hw >> 6) & 3;
      i.op = ThumbOp::Extend;
      i.rd = static_cast<std::uint8_t>(hw & 7);
      i.rm = static_cast<std::uint8_t>((hw >> 3) & 7);
      i.sign = opc < 2;
      // The width to extend from, in bytes.
      i.imm2 = (opc & 1) ? 1 : 2;
      return true;
    }
    if ((hw >> 12) == 0xD) {  // B<cond>
      const unsigned cond = (hw >> 8) & 15;
      if (cond >= 14 || in_it_) return false;  // UDF, SVC
      i.op = ThumbOp::Branch;
      i.cond = static_cast<std::uint8_t>(cond);
      // The offset counts from the PC, 4 ahead of the instruction. 0xD0FE has the field 0xFE,
      // which doubles to 0x1FC and sign-extends to -4, so it branches to itself.
      i.imm = i.addr + 4 + sign_extend((hw & 0xFFU) << 1, 9);
      return true;
    }
    if (top5 == 0x1C) {  // B
      // The low four bits are 8 exactly at the last instruction of an IT block, as decode() has
      // not advanced the state yet.
      if (in_it_ && (itstate_ & 0xF) != 8) return false;  // only last in an IT block
      i.op = ThumbOp::Branch;
      i.imm = i.addr + 4 + sign_extend((hw & 0x7FFU) << 1, 12);
      return true;
    }
    return false;
  }

  // The op, S, Rn and Rd of a 32-bit data-processing instruction; false
  // for those the subset has not, or that write the PC or SP.
  bool data32(ThumbInsn& i, unsigned opfield, bool s, unsigned rn, unsigned rd) {
    ThumbOp op = kDataOps[opfield];
    if (op == ThumbOp::Nop) return false;
    i.setflags = s;
    // With S set and the PC as destination, these four ops are TST, TEQ, CMN and CMP: flags only,
    // no result. With any other op, or without S, the PC as destination is refused below.
    const bool compare = rd == kPc && s && (op == ThumbOp::And || op == ThumbOp::Eor || op == ThumbOp::Add || op == ThumbOp::Sub);
    if (compare) {
      i.writes = false;
    } else if (rd == kPc || rd == kSp) {
      return false;
    }
    // For ORR and ORN, 15 in the rn field means no first operand, which makes them MOV and MVN.
    // The other ops are refused with it.
    if (rn == kPc) {
      if (op == ThumbOp::Orr) op = ThumbOp::Mov;
      else if (op == ThumbOp::Orn) op = ThumbOp::Mvn;
      else return false;
      rn = kZero;
    }
    i.op = op;
    i.rd = static_cast<std::uint8_t>(rd);
    i.rn = static_cast<std::uint8_t>(rn);
    return true;
  }
  static bool logical(ThumbOp op) {
    return op == ThumbOp::And || op == ThumbOp::Bic || op == ThumbOp::Orr || op == ThumbOp::Orn ||
           op == ThumbOp::Eor || op == ThumbOp::Mov || op == ThumbOp::Mvn;
  }

  // The 25-bit offset of BL and B.W (the J bits folded with S into I1, I2).
  static std::uint32_t wide_branch_offset(std::uint16_t hw1, std::uint16_t hw2) {
    const std::uint32_t s = (hw1 >> 10) & 1, j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
    // The encoding stores each J bit as the offset bit XOR NOT S, which this undoes. For a BL to
    // itself, 0xF7FF 0xFFFE, S and both J bits are 1, so I1 and I2 are 1 and the offset comes out
    // as -4.
    const std::uint32_t i1 = !(j1 ^ s), i2 = !(j2 ^ s);
    return sign_extend(s << 24 | i1 << 23 | i2 << 22 | (hw1 & 0x3FFU) << 12 | (hw2 & 0x7FFU) << 1, 25);
  }

  // The tests go by bit patterns of both halfwords, and their order matters: the branches share
  // the prefix of the immediate forms and are taken first. What no test accepts is refused at the
  // end.
  bool decode32(std::uint16_t hw1, std::uint16_t hw2, ThumbInsn& i) {
    const unsigned rn = hw1 & 15, rd = (hw2 >> 8) & 15;
    if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0xD000) {  // BL
      if (in_it_) return false;
      i.op = ThumbOp::Call;
      i.imm = i.addr + 4 + wide_branch_offset(hw1, hw2);
      return true;
    }
    if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0x9000) {  // B.W
      if (in_it_ && (itstate_ & 0xF) != 8) return false;
      i.op = ThumbOp::Branch;
      i.imm = i.addr + 4 + wide_branch_offset(hw1, hw2);
      return true;
    }
    // Values 14 and 15 in the condition field are other instructions. MSR and MRS of PRIMASK are
    // among them and fall through to their own tests further down.
    if ((hw1 & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0x8000 && ((hw1 >> 6) & 15) < 14) {  // B<cond>.W
      if (in_it_) return false;
      const std::uint32_t s = (hw1 >> 10) & 1, j1 = (hw2 >> 13) & 1, j2 = (hw2 >> 11) & 1;
      // Unlike in BL and B.W, the J bits are used as they are, not combined with S, and J2 is the
      // higher of the two.
      const std::uint32_t off = s << 20 | j2 << 19 | j1 << 18 | (hw1 & 0x3FU) << 12 | (hw2 & 0x7FFU) << 1;
      i.op = ThumbOp::Branch;
      i.cond = static_cast<std::uint8_t>((hw1 >> 6) & 15);
      i.imm = i.addr + 4 + sign_extend(off, 21);
      return true;
    }
    if ((hw1 & 0xFF80) == 0xFA00 && (hw2 & 0xF0F0) == 0xF000) {  // LSL, LSR, ASR, ROR by a register
      const unsigned rm = hw2 & 15;
      if (rd >= 13 || rn >= 13 || rm >= 13) return false;
      i.op = ThumbOp::Mov;
      i.rd = static_cast<std::uint8_t>(rd);
      i.rn = kZero;
      // The value to shift comes from the rn field and the amount from rm. Both go to the operand
      // side, so that the op is a plain move of a shifted register.
      i.rm = static_cast<std::uint8_t>(rn);
      i.shift_type = static_cast<std::uint8_t>((hw1 >> 5) & 3);
      i.shift_by = static_cast<std::uint8_t>(rm);
      i.setflags = (hw1 >> 4) & 1;
      return true;
    }
    if ((hw1 == 0xFA0F || hw1 == 0xFA1F || hw1 == 0xFA4F || hw1 == 0xFA5F) && (hw2 & 0xF0F0) == 0xF080) {
      // SXTH.W, UXTH.W, SXTB.W, UXTB.W (not rotated)
      const unsigned rm = hw2 & 15;
      if (rd >= 13 || rm >= 13) return false;
      i.op = ThumbOp::Extend;
      i.rd = static_cast<std::uint8_t>(rd);
      i.rm = static_cast<std::uint8_t>(rm);
      i.sign = hw1 == 0xFA0F || hw1 == 0xFA4F;
      i.imm2 = hw1 >= 0xFA4F ? 1 : 2;
      return true;
    }
    if (hw1 == 0xE92D || hw1 == 0xE8BD) {  // PUSH.W (STMDB SP!), POP.W (LDMIA SP!)
      const bool pop = hw1 == 0xE8BD;
      // SP in the list is refused, and so is a list of fewer than two registers.
      if (in_it_ || (hw2 & (1U << 13)) || __builtin_popcount(hw2) < 2) return false;
      // A POP may load the LR or the PC but not both, and a PUSH may not store the PC.
      if (pop ? (hw2 & 0xC000) == 0xC000 : (hw2 & 0x8000) != 0) return false;
      i.op = pop ? ThumbOp::Pop : ThumbOp::Push;
      i.imm = hw2;
      return true;
    }
    if (((hw1 & 0xFFF0) == 0xFBB0 || (hw1 & 0xFFF0) == 0xFB90) && (hw2 & 0xF0F0) == 0xF0F0) {  // UDIV, SDIV
      const unsigned rm = hw2 & 15;
      if (rd >= 13 || rn >= 13 || rm >= 13) return false;
      i.op = ThumbOp::Divide;
      i.sign = (hw1 & 0xFFF0) == 0xFB90;
      i.rd = static_cast<std::uint8_t>(rd);
      i.rn = static_cast<std::uint8_t>(rn);
      i.rm = static_cast<std::uint8_t>(rm);
      return true;
    }
    if (hw1 == 0xF3EF && (hw2 & 0xF0FF) == 0x8010) {  // MRS rd, PRIMASK
      if (rd >= 13) return false;
      i.op = ThumbOp::ReadMask;
      i.rd = static_cast<std::uint8_t>(rd);
      return true;
    }
    if ((hw1 & 0xFFF0) == 0xF380 && hw2 == 0x8810) {  // MSR PRIMASK, rn
      if (rn >= 13) return false;
      i.op = ThumbOp::WriteMask;
      i.rn = static_cast<std::uint8_t>(rn);
      return true;
    }
    if ((hw1 & 0xFA00) == 0xF000 && !(hw2 & 0x8000)) {  // data processing, modified immediate
      if (!data32(i, (hw1 >> 5) & 15, (hw1 >> 4) & 1, rn, rd)) return false;
      // The 12 bits lie in three pieces: one in the first halfword, three and eight in the second.
      const std::uint32_t imm12 = ((hw1 >> 10) & 1U) << 11 | ((hw2 >> 12) & 7U) << 8 | (hw2 & 0xFFU);
      bool rotated = false;
      imm_operand(i, expand_imm(imm12, rotated));
      // Only a logical op takes its carry from the immediate, and only from a rotated one. An
      // arithmetic op gets its carry from the addition, and an immediate that is not rotated
      // leaves C as it was.
      i.imm_sets_carry = rotated && i.setflags && logical(i.op);
      return true;
    }
    if ((hw1 & 0xFA00) == 0xF200 && !(hw2 & 0x8000)) {  // plain binary immediate
      if (rd == kPc || rd == kSp) return false;
      const std::uint32_t imm12 = ((hw1 >> 10) & 1U) << 11 | ((hw2 >> 12) & 7U) << 8 | (hw2 & 0xFFU);
      i.rd = static_cast<std::uint8_t>(rd);
      // These forms use the 12 bits as a plain number, not through expand_imm(), and do not touch
      // the flags.
      switch ((hw1 >> 4) & 31) {
        case 0:  // ADDW
        case 10:  // SUBW
          if (rn == kPc) return false;  // ADR
          i.op = ((hw1 >> 4) & 31) == 0 ? ThumbOp::Add : ThumbOp::Sub;
          i.rn = static_cast<std::uint8_t>(rn);
          return imm_operand(i, imm12);
        case 4:  // MOVW
          i.op = ThumbOp::Mov;
          i.rn = kZero;
          // Four more bits from the first halfword go on top to make 16. For 0x1234 they are 1 and
          // the other twelve bits 0x234.
          return imm_operand(i, (hw1 & 15U) << 12 | imm12);
        case 12:  // MOVT
          // Replaces only the upper half of rd, so rd is a source as well; execute() and
          // place_accesses() both keep its lower half.
          i.op = ThumbOp::Movt;
          return imm_operand(i, (hw1 & 15U) << 12 | imm12);
        default: return false;
      }
    }
    if ((hw1 & 0xFE00) == 0xEA00) {  // data processing, shifted register
      const unsigned rm = hw2 & 15;
      if (rm == kPc || rm == kSp || (hw2 & 0x8000)) return false;
      if (!data32(i, (hw1 >> 5) & 15, (hw1 >> 4) & 1, rn, rd)) return false;
      const unsigned imm5 = ((hw2 >> 12) & 7) << 2 | ((hw2 >> 6) & 3), type = (hw2 >> 4) & 3;
      i.rm = static_cast<std::uint8_t>(rm);
      // ROR by 0 stands for RRX, a rotation by one bit through the carry. It gets a type of its
      // own, 4, and the count 1, because shift_c() returns early on a count of 0.
      i.shift_type = static_cast<std::uint8_t>(type == 3 && imm5 == 0 ? 4 : type);
      i.shift_n = static_cast<std::uint8_t>((type == 1 || type == 2) && imm5 == 0 ? 32 : type == 3 && imm5 == 0 ? 1 : imm5);
      return true;
    }
    if ((hw1 & 0xFE00) == 0xF800) {  // load/store single
      const unsigned rt = (hw2 >> 12) & 15;
      const unsigned sizefield = (hw1 >> 5) & 3;
      const bool load = (hw1 >> 4) & 1, sign = (hw1 >> 8) & 1, imm12 = (hw1 >> 7) & 1;
      // Refuses doubleword sizes, the PC or SP as the data register, and a store marked as
      // sign-extending.
      if (sizefield == 3 || rt == kPc || rt == kSp || (sign && !load)) return false;
      const unsigned size = 1U << sizefield;
      if (rn == kPc) {  // literal
        if (!load || sign || size != 4) return false;
        const std::uint32_t base = (i.addr + 4) & ~3U, off = hw2 & 0xFFFU;
        // With the PC as base, the bit that otherwise selects the 12-bit offset tells whether the
        // offset is added or subtracted.
        return literal_load(i, rt, imm12 ? base + off : base - off, 4);
      }
      if (imm12) {
        if (!access(i, load, rt, rn, size, hw2 & 0xFFFU)) return false;
      } else if ((hw2 & 0x0800) && (hw2 & 0x0500) && (hw2 & 0x0700) != 0x0600) {
        // An 8-bit offset: negative, or pre- or post-indexed with write-back
        // (not unprivileged, not register offsets).
        const bool p = hw2 & 0x0400, u = hw2 & 0x0200, w = hw2 & 0x0100;
        // Write-back to the data register is refused as ambiguous, and write-back to the SP
        // because place_accesses() follows the SP through PUSH and POP only.
        if (w && (rn == rt || rn == kSp)) return false;
        // A negative offset is stored modulo 2^32: -4 becomes 0xFFFFFFFC, and adding it to the
        // base wraps round to the right address.
        if (!access(i, load, rt, rn, size, u ? (hw2 & 0xFFU) : 0U - (hw2 & 0xFFU))) return false;
        i.writeback = w;
        // Without pre-indexing the access uses the unchanged base. The test above lets that
        // through only together with write-back.
        i.post = !p;
      } else {
        return false;
      }
      i.sign = sign;
      return true;
    }
    return false;
  }
};

// A shift by a register's low byte (LSL, LSR, ASR, ROR): the value and the
// carry out, for amounts of 32 and more too.
std::uint32_t shift_by_register(std::uint32_t v, unsigned type, unsigned n, bool& carry) {
  // A shift by 0 leaves the carry as the caller passed it in. Amounts run up to 255, and C++ does
  // not define shifts of a 32-bit value by 32 or more, so each type deals with those apart.
  if (n == 0) return v;
  switch (type) {
    case 0:
      if (n >= 32) {
        // At exactly 32 the last bit shifted out is still bit 0 of the value; beyond that only
        // zeros leave.
        carry = n == 32 ? (v & 1) : false;
        return 0;
      }
      carry = (v >> (32 - n)) & 1;
      return v << n;
    case 1:
      if (n >= 32) {
        carry = n == 32 ? (v >> 31) : false;
        return 0;
      }
      carry = (v >> (n - 1)) & 1;
      return v >> n;
    case 2:
      if (n >= 32) {
        carry = v >> 31;
        return (v >> 31) ? ~0U : 0;
      }
      carry = (v >> (n - 1)) & 1;
      return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> n);
    default: {
      // A rotation by a nonzero multiple of 32 leaves the value alone but still sets the carry to
      // bit 31, so it is not the same as an amount of 0.
      const unsigned m = n & 31;
      const std::uint32_t r = m ? (v >> m | v << (32 - m)) : v;
      carry = r >> 31;
      return r;
    }
  }
}

// Shift_C: the value and the carry out.
std::uint32_t shift_c(std::uint32_t v, unsigned type, unsigned n, bool& carry) {
  // The carry must come in holding the C flag: a count of 0 keeps it, and RRX shifts it into bit
  // 31.
  if (n == 0) return v;
  switch (type) {
    case 0:  // LSL (n < 32 in the immediate forms)
      carry = (v >> (32 - n)) & 1;
      return v << n;
    case 1:  // LSR
      carry = (v >> (n - 1)) & 1;
      // A count of 32 gives 0 with bit 31 as the carry; C++ would not define the shift itself.
      return n >= 32 ? 0 : v >> n;
    case 2: {  // ASR
      const auto sv = static_cast<std::int32_t>(v);
      // A count of 32 fills both the result and the carry with the sign bit.
      carry = (sv >> (n >= 32 ? 31 : n - 1)) & 1;
      return static_cast<std::uint32_t>(n >= 32 ? sv >> 31 : sv >> n);
    }
    case 3: {  // ROR
      const std::uint32_t r = v >> n | v << (32 - n);
      carry = r >> 31;
      return r;
    }
    default: {  // RRX
      const std::uint32_t r = (carry ? 1U << 31 : 0) | v >> 1;
      carry = v & 1;
      return r;
    }
  }
}

// Subtractions come through here too, as x + ~y + 1, so C set means no borrow: 5 - 3 is 5 +
// 0xFFFFFFFC + 1, which gives 2 with a carry out, while 3 - 5 gives none. N and Z are left to
// execute().
std::uint32_t add_with_carry(std::uint32_t x, std::uint32_t y, bool carry_in, ThumbState& s, bool flags) {
  const std::uint64_t sum = std::uint64_t{x} + y + (carry_in ? 1 : 0);
  const auto r = static_cast<std::uint32_t>(sum);
  if (flags) {
    s.c = sum >> 32;
    // Overflow: both operands have the same sign and the result has the other.
    s.v = ((x ^ r) & (y ^ r)) >> 31;
  }
  return r;
}

bool plain_reg(const ThumbInsn& i) { return !i.imm_operand && i.shift_type == 0 && i.shift_n == 0; }
// All four properties must match exactly, so a shape is not found in an instruction that differs
// in its condition or in what it does to the flags.
bool data(const ThumbInsn& i, ThumbOp op, std::uint8_t cond, bool flags, bool writes) {
  return i.op == op && i.cond == cond && i.setflags == flags && i.writes == writes;
}

// The shapes of thumb_blocks.h, with their registers; General otherwise.
void match_shape(ThumbBlock& b, std::uint32_t addr) {
  // Needs the results of place_accesses(): access, refusal and the reach of each access. A shape
  // is compared instruction by instruction, and what the functions below read from role is in the
  // order stored here.
  const std::vector<ThumbInsn>& i = b.insns;
  constexpr std::uint8_t kAl = 14, kEq = 0, kCc = 3, kHi = 8, kLs = 9;
  if (i.size() == 4) {
    // The poll: mov T, V; ldr V; cmp T, V; beq back to the start, so it repeats while the value
    // read stays the same. T and V must differ, and the base must be neither of them, or the
    // address would change from pass to pass.
    const std::uint8_t t = i[0].rd, v = i[0].rm;
    if (data(i[0], ThumbOp::Mov, kAl, false, true) && plain_reg(i[0]) && t < 13 && v < 13 && t != v &&
        i[1].op == ThumbOp::Load && i[1].cond == kAl && i[1].size == 4 && !i[1].sign && i[1].rd == v &&
        i[1].rm == 16 && i[1].rn != t && i[1].rn != v && data(i[2], ThumbOp::Sub, kAl, true, false) &&
        plain_reg(i[2]) && i[2].rn == t && i[2].rm == v && i[3].op == ThumbOp::Branch && i[3].cond == kEq &&
        i[3].imm == addr) {
      b.shape = BlockShape::CounterPoll;
      b.role = {t, v};
      return;
    }
  }
  // A plain head, then the wait; or a store and a branch.
  if (const std::size_t n = i.size(); n >= 4 && b.access == static_cast<int>(n) - 4 && b.refusal < 0) {
    const ThumbInsn &load = i[n - 4], &sub = i[n - 3], &cmp = i[n - 2], &br = i[n - 1];
    const std::uint8_t e = sub.rd, l = sub.rm, k = cmp.rm;
    if (load.op == ThumbOp::Load && load.cond == kAl && load.size == 4 && !load.sign && !load.post && !load.writeback &&
        (load.reach == Reach::Start || load.reach == Reach::Fixed) && load.rd < 13 &&
        data(sub, ThumbOp::Sub, kAl, false, true) && plain_reg(sub) && sub.rn == load.rd && e != 13 && e < 15 &&
        data(cmp, ThumbOp::Sub, kAl, true, false) && plain_reg(cmp) && cmp.rn == e && br.op == ThumbOp::Branch &&
        br.cond == kCc && br.imm == load.addr) {
      b.shape = BlockShape::CycleWait;
      b.role = {e, l, k};
      return;
    }
  }
  if (i.size() == 2 && i[0].op == ThumbOp::Store && i[0].cond == kAl && i[0].size == 4 && !i[0].post &&
      !i[0].writeback && (i[0].reach == Reach::Start || i[0].reach == Reach::Fixed) && i[1].op == ThumbOp::Branch &&
      i[1].cond == kAl) {
    b.shape = BlockShape::StoreBranch;
    b.target = i[1].imm;
    return;
  }
  // The tail: the full shape's instructions from its third on, as i[1..].
  const bool tail = i.size() == 7 && b.it_start != 0;
  if (!tail && (i.size() != 9 || i[0].op != ThumbOp::Nop)) return;
  // at() takes the index in the full shape for both forms, so one set of tests serves them.
  const std::size_t o = tail ? 2 : 0;  // the full shape's index less the tail's
  const auto at = [&](std::size_t n) -> const ThumbInsn& { return i[n - o]; };
  // R appears only in the subtraction that the tail lacks, hence 16 there.
  const std::uint8_t w = at(3).rm, r = tail ? std::uint8_t{16} : i[1].rn, v = at(2).rm, t = at(2).rd, l = at(4).rd,
                     h = at(5).rd, c = at(6).rm, x = at(7).rd;
  // The addition may name its two sources in either order.
  const bool sum_operands = (at(4).rn == t && at(4).rm == l) || (at(4).rn == l && at(4).rm == t);
  const bool head = tail || (data(i[1], ThumbOp::Sub, kLs, false, true) && plain_reg(i[1]) && i[1].rd == w &&
                             i[1].rm == v);
  if (head && data(at(2), ThumbOp::Sub, kHi, false, true) && plain_reg(at(2)) && at(2).rn == t &&
      data(at(3), ThumbOp::Add, kLs, false, true) && plain_reg(at(3)) && at(3).rd == t && at(3).rn == t &&
      data(at(4), ThumbOp::Add, kAl, true, true) && plain_reg(at(4)) && sum_operands &&
      data(at(5), ThumbOp::Adc, kAl, false, true) && at(5).imm_operand && at(5).imm == 0 && at(5).rn == h &&
      data(at(6), ThumbOp::Sub, kAl, true, false) && plain_reg(at(6)) && at(6).rn == l &&
      data(at(7), ThumbOp::Sbc, kAl, true, true) && at(7).imm_operand && at(7).imm == 0 && at(7).rn == h &&
      at(8).op == ThumbOp::Branch && at(8).cond == kCc) {
    b.shape = tail ? BlockShape::CounterSumTail : BlockShape::CounterSum;
    b.role = {w, r, v, t, l, h, c, x};
    b.target = at(8).imm;
  }
}

// Where each access of the block goes, and whether the block can be
// handed back whole (thumb_blocks.h); false when it cannot.
bool place_accesses(ThumbBlock& b, FixedAccess fixed, void* ctx) {
  std::array<std::optional<std::uint32_t>, 17> known{};  // constants the block itself put in registers
  known[16] = 0;
  std::array<bool, 17> written{};  // registers the block wrote so far
  // Followed through PUSH and POP, so that a stack access is placed relative to where the SP stood
  // at the start of the block. After a PUSH of two registers it is -8, and a load from SP + 4 lies
  // at -4.
  std::int32_t sp = 0;  // SP less the start SP
  // Set once the block has done something after which it can no longer be handed back. An
  // instruction that may have to be refused during execution must come before that, and there can
  // be only one.
  bool effects = false, lr_written = false;
  // Widens the range of stack bytes the block touches, from inclusive and to exclusive. The first
  // call sets the range, as there is nothing to widen yet.
  const auto reach_stack = [&](std::int32_t from, std::int32_t to) {
    b.stack_low = b.stack ? std::min(b.stack_low, from) : from;
    b.stack_high = b.stack ? std::max(b.stack_high, to) : to;
    b.stack = true;
  };
  for (std::size_t k = 0; k < b.insns.size(); ++k) {
    ThumbInsn& i = b.insns[k];
    const bool last = k + 1 == b.insns.size();
    i.special = i.op == ThumbOp::Load || i.op == ThumbOp::Store || i.op == ThumbOp::Push || i.op == ThumbOp::Pop ||
                i.op == ThumbOp::Return;
    // A conditional instruction may be skipped, so what it would put in a register does not count
    // as a known constant.
    const bool conditional = i.cond != 14;
    switch (i.op) {
      case ThumbOp::Load:
      case ThumbOp::Store: {
        const bool store = i.op == ThumbOp::Store;
        if (b.access < 0) b.access = static_cast<int>(k);
        // No write-back needs handling here, since the decoder refuses it on the SP.
        if (i.rn == 13 && i.rm == 16) {
          i.reach = Reach::Stack;
          i.sp_offset = sp + static_cast<std::int32_t>(i.imm);
          reach_stack(i.sp_offset, i.sp_offset + i.size);
          effects = effects || store;
        } else if (i.rm == 16 && known[i.rn] && !i.writeback) {
          // The base is a constant from the block itself, so the whole address is known now. It
          // goes into imm, and the base becomes the zero slot. If the callback does not accept the
          // address, the whole block is refused.
          i.reach = Reach::Fixed;
          i.imm = *known[i.rn] + i.imm;
          i.rn = 16;
          if (!fixed(ctx, i.imm, i.size, store)) return false;
          effects = true;  // a register of the chip, or a store
        } else if (!written[i.rn] && (i.rm == 16 || !written[i.rm])) {
          // Base and index still hold their values from the start of the block, so the address can
          // be worked out before anything runs. The position is noted in start_checks; it fits a
          // byte because decode_block() drops blocks of more than 255 instructions.
          i.reach = Reach::Start;
          b.start_checks.push_back(static_cast<std::uint8_t>(k));
          effects = true;
        } else {
          // The address depends on a register the block has changed, so it is only known on the
          // way. That is accepted once, and only while nothing before it counts as an effect.
          if (b.refusal >= 0 || effects) return false;
          i.reach = Reach::Dynamic;
          b.refusal = static_cast<int>(k);
          effects = true;
        }
        // Done after the address was classified, so that a load into its own base register is
        // judged by the old value.
        if (!store) {
          known[i.rd].reset();
          written[i.rd] = true;
        }
        // The base has moved, so a later access through it can be neither Fixed nor Start.
        if (i.writeback) {
          known[i.rn].reset();
          written[i.rn] = true;
        }
        break;
      }
      case ThumbOp::Push:
      case ThumbOp::Pop: {
        if (b.access < 0) b.access = static_cast<int>(k);
        const auto words = static_cast<std::int32_t>(__builtin_popcount(i.imm));
        if (i.op == ThumbOp::Push) {
          // PUSH lowers the SP before it stores, so the new SP is the bottom of what it writes.
          sp -= 4 * words;
          i.sp_offset = sp;
          reach_stack(sp, sp + 4 * words);
          effects = true;
        } else {
          i.sp_offset = sp;
          reach_stack(sp, sp + 4 * words);
          if (i.imm & 0x8000) {
            // The return's target is read when the block starts: no store
            // before may write it (the stack's are known here, the others
            // are checked when they are placed).
            if (!last) return false;
            b.returns = true;
            // The PC is the highest register in the list and so comes from the highest address:
            // after a two-word PUSH, POP {r4, pc} at -8 finds it at -4.
            b.return_slot = sp + 4 * (words - 1);
            for (std::size_t j = 0; j < k; ++j) {
              ThumbInsn& w = b.insns[j];
              if (w.op == ThumbOp::Push) {
                // Two ranges overlap when each starts before the other ends. A PUSH that covers
                // the return slot makes the block unusable.
                if (w.sp_offset < b.return_slot + 4 &&
                    b.return_slot < w.sp_offset + 4 * static_cast<std::int32_t>(__builtin_popcount(w.imm)))
                  return false;
              } else if (w.op == ThumbOp::Store && w.reach == Reach::Stack) {
                if (w.sp_offset < b.return_slot + 4 && b.return_slot < w.sp_offset + w.size) return false;
              } else if (w.op == ThumbOp::Store) {
                w.before_return = true;
              }
            }
          }
          // The SP moves up only after the reads were placed, and what was popped into r0 to r14
          // is no longer known.
          sp += 4 * words;
          for (unsigned r = 0; r < 15; ++r)
            if (i.imm & (1U << r)) {
              known[r].reset();
              written[r] = true;
            }
          lr_written = lr_written || (i.imm & 0x4000);
        }
        break;
      }
      case ThumbOp::Return:
        if (!last || lr_written) return false;
        b.returns = true;
        // No stack slot holds the target, as it is in the LR. Real slots are multiples of 4, so -1
        // cannot be one of them.
        b.return_slot = -1;
        break;
      case ThumbOp::Call:
        if (!last) return false;
        lr_written = written[14] = true;
        break;
      case ThumbOp::Divide:
        // A divisor known to be nonzero leaves the division to execute(). Any other has to be
        // looked at first, so the instruction becomes special and the block's one point of
        // refusal.
        if (!known[i.rm] || *known[i.rm] == 0) {
          if (b.refusal >= 0 || effects) return false;
          b.refusal = static_cast<int>(k);
          i.special = true;
        }
        known[i.rd].reset();
        written[i.rd] = true;
        break;
      case ThumbOp::Mov:
        // Literal loads arrive here as moves as well, so an address from the literal pool counts
        // as known.
        if (i.imm_operand && !conditional && i.writes) known[i.rd] = i.imm;
        else if (i.writes) known[i.rd].reset();
        written[i.rd] = written[i.rd] || i.writes;
        lr_written = lr_written || (i.writes && i.rd == 14);
        break;
      case ThumbOp::Movt:
        // Completes a constant built by MOVW and MOVT: 0x1234 and then 0x2000 give 0x20001234. If
        // the lower half is not known, neither is the result.
        if (known[i.rd] && !conditional) known[i.rd] = (*known[i.rd] & 0xFFFF) | i.imm << 16;
        else known[i.rd].reset();
        written[i.rd] = true;
        lr_written = lr_written || i.rd == 14;
        break;
      case ThumbOp::Branch:
      case ThumbOp::CompareBranch:
      case ThumbOp::Nop:
      case ThumbOp::SetMask:
      case ThumbOp::WriteMask: break;
      default:
        // Compares write no register, so what is known of their rd field stays.
        if (i.writes) {
          known[i.rd].reset();
          written[i.rd] = true;
        }
        lr_written = lr_written || (i.writes && i.rd == 14);
        break;
    }
  }
  return true;
}

}  // namespace

// Does the compare and the branch of a CounterPoll, once T holds the earlier value and V the one
// just read. Equal values lead back to the start of the block, others to fallthrough.
std::uint32_t finish_counter_poll(const ThumbBlock& b, ThumbState& s, std::uint32_t fallthrough) {
  const std::uint32_t told = s.r[b.role[0]], now = s.r[b.role[1]];
  // cmp T, V
  const std::uint32_t d = told - now;
  s.n = d >> 31;
  s.z = d == 0;
  s.c = told >= now;
  // Overflow of a subtraction: the operands differ in sign and the result's sign is not that of
  // the first.
  s.v = ((told ^ now) & (told ^ d)) >> 31;
  return s.z ? b.insns[3].imm : fallthrough;
}

// Does the rest of a CycleWait after its load has put the count in its register. The difference is
// taken modulo 2^32, so it stays right when the count wraps: 5 less 0xFFFFFFFB is 10. C is set
// once E has reached K, which ends the wait; until then the next address is that of the load.
std::uint32_t finish_cycle_wait(const ThumbBlock& b, ThumbState& s, std::uint32_t fallthrough) {
  const auto [e, l, k, unused1, unused2, unused3, unused4, unused5] = b.role;
  const ThumbInsn& load = b.insns[b.insns.size() - 4];
  // sub E, N, L
  s.r[e] = s.r[load.rd] - s.r[l];
  // cmp E, K
  const std::uint32_t x = s.r[e], y = s.r[k], d = x - y;
  s.n = d >> 31;
  s.z = d == 0;
  s.c = x >= y;
  s.v = ((x ^ y) & (x ^ d)) >> 31;
  return s.c ? fallthrough : load.addr;
}

// Works out the whole CounterSum, or its tail, from the registers and the flags of the compare
// before it. The distance from T down to V, by way of R when T is not above V, is added to the
// 64-bit sum H:L. The branch is taken while that sum is below C.
std::uint32_t counter_sum(const ThumbBlock& b, ThumbState& s, std::uint32_t fallthrough) {
  const auto [w, r, v, t, l, h, c, x] = b.role;
  std::array<std::uint32_t, 17>& g = s.r;
  // The IT block: LS, HI, LS on the flags of the poll's compare.
  const bool ls = !s.c || s.z;
  // In the tail this subtraction came before the block, so W already holds its result. With T =
  // 10, V = 90 and R = 100, W is 10 and T becomes 20; with T = 90 and V = 10 the next line gives
  // 80.
  if (ls && b.shape == BlockShape::CounterSum) g[w] = g[r] - g[v];
  if (!ls) g[t] = g[t] - g[v];
  if (ls) g[t] = g[t] + g[w];
  // adds L, T, L
  const std::uint32_t a = g[t], bl = g[l];
  // Added in 64 bits, so that bit 32 is the carry into H. N and Z are not worked out here or for
  // the compare, since the last subtraction sets both.
  const std::uint64_t sum = std::uint64_t{a} + bl;
  const auto lo = static_cast<std::uint32_t>(sum);
  s.c = sum >> 32;
  s.v = ((a ^ lo) & (bl ^ lo)) >> 31;
  g[l] = lo;
  // adc.w H, H, #0
  g[h] = g[h] + (s.c ? 1 : 0);
  // cmp L, C
  const std::uint32_t cl = g[l], cc = g[c];
  const std::uint32_t d = cl - cc;
  s.c = cl >= cc;
  s.v = ((cl ^ cc) & (cl ^ d)) >> 31;
  // sbcs.w X, H, #0: H - 0 - !C
  const std::uint32_t hi = g[h];
  const std::uint32_t e = hi - (s.c ? 0 : 1);
  s.v = (hi & ~e) >> 31;  // AddWithCarry(H, ~0, C): overflow only from a negative H to a positive result
  // H + 0xFFFFFFFF + C carries out if C was set, or else if H is not 0. This must come after the
  // result e and V are worked out, as e needs the borrow from the compare of the lower words.
  s.c = s.c ? true : hi != 0;
  s.n = e >> 31;
  s.z = e == 0;
  g[x] = e;
  // C set means that H:L, as one 64-bit number, has reached C, and the loop is left.
  return s.c ? fallthrough : b.target;
}

// It is all or nothing: one instruction outside the subset, an access that cannot be placed, empty
// code or more than 255 instructions give no block. The itstate passed in is the IT state at addr,
// and it_end is the state after the last instruction.
std::optional<ThumbBlock> decode_block(std::uint32_t addr, std::span<const std::uint8_t> code, LiteralReader literal,
                                       FixedAccess fixed, void* ctx, std::uint8_t itstate) {
  ThumbBlock b;
  b.it_start = itstate;
  Decoder d(literal, ctx, itstate);
  for (std::size_t at = 0; at + 1 < code.size();) {
    const auto hw = static_cast<std::uint16_t>(code[at] | code[at + 1] << 8);
    // First halfwords whose top five bits are 0x1D, 0x1E or 0x1F begin a 32-bit instruction. If
    // its second half is not in the code given, there is no block.
    const bool wide = (hw >> 11) >= 0x1D;
    if (wide && at + 3 >= code.size()) return std::nullopt;
    const auto hw2 = wide ? static_cast<std::uint16_t>(code[at + 2] | code[at + 3] << 8) : std::uint16_t{0};
    ThumbInsn i;
    if (!d.decode(addr + static_cast<std::uint32_t>(at), hw, hw2, wide, i)) return std::nullopt;
    b.insns.push_back(i);
    at += wide ? 4 : 2;
  }
  if (b.insns.empty() || !place_accesses(b, fixed, ctx) || b.insns.size() > 255) return std::nullopt;
  // The runs of instructions that execute() carries out at one go.
  for (std::size_t k = b.insns.size(); k-- > 0;)
    if (!b.insns[k].special)
      b.insns[k].plain_run = static_cast<std::uint8_t>(1 + (k + 1 < b.insns.size() ? b.insns[k + 1].plain_run : 0));
  b.it_end = d.itstate();
  // A block that ends inside an IT block is not matched. The shapes are looked for last, because
  // they use where the accesses were placed.
  if (b.it_end == 0) match_shape(b, addr);
  return b;
}

// Runs the instructions from `from` up to but not including `to`, and returns the address to go on
// at: the target of a branch taken, else fallthrough. Instructions marked special belong to the
// caller, who stops before them, does them and calls again with the next stretch.
std::uint32_t execute(const ThumbInsn* from, const ThumbInsn* to, ThumbState& s, std::uint32_t fallthrough) {
  for (const ThumbInsn* p = from; p != to; ++p) {
    const ThumbInsn& i = *p;
    if (i.cond != 14 && !condition_passed(i.cond, s)) continue;
    // Starts as the C flag, because a shift by 0 must keep it and RRX needs it as input.
    bool carry = s.c;
    std::uint32_t op2 = 0;
    if (i.imm_operand) {
      op2 = i.imm;
      if (i.imm_sets_carry) carry = i.imm >> 31;
    } else if (i.shift_by != 16) {
      op2 = shift_by_register(s.r[i.rm], i.shift_type, s.r[i.shift_by] & 0xFF, carry);
    } else {
      op2 = shift_c(s.r[i.rm], i.shift_type, i.shift_n, carry);
    }
    const std::uint32_t a = s.r[i.rn];
    std::uint32_t r = 0;
    bool arithmetic = false;
    switch (i.op) {
      case ThumbOp::And: r = a & op2; break;
      case ThumbOp::Bic: r = a & ~op2; break;
      case ThumbOp::Orr: r = a | op2; break;
      case ThumbOp::Orn: r = a | ~op2; break;
      case ThumbOp::Eor: r = a ^ op2; break;
      case ThumbOp::Mov: r = op2; break;
      case ThumbOp::Mvn: r = ~op2; break;
      case ThumbOp::Add: r = add_with_carry(a, op2, false, s, i.setflags), arithmetic = true; break;
      case ThumbOp::Adc: r = add_with_carry(a, op2, s.c, s, i.setflags), arithmetic = true; break;
      case ThumbOp::Sbc: r = add_with_carry(a, ~op2, s.c, s, i.setflags), arithmetic = true; break;
      case ThumbOp::Sub: r = add_with_carry(a, ~op2, true, s, i.setflags), arithmetic = true; break;
      // ~a + op2 + 1 is op2 - a; with an operand of 0 it negates a.
      case ThumbOp::Rsb: r = add_with_carry(~a, op2, true, s, i.setflags), arithmetic = true; break;
      case ThumbOp::Mul:
        // MULS sets N and Z only.
        r = s.r[i.rd] * s.r[i.rm];
        // Puts back the old C, as the common flag step below stores carry for every op that is not
        // arithmetic.
        carry = s.c;
        break;
      case ThumbOp::Movt: s.r[i.rd] = (s.r[i.rd] & 0xFFFF) | i.imm << 16; continue;
      case ThumbOp::Extend: {
        const std::uint32_t v = s.r[i.rm];
        s.r[i.rd] = i.imm2 == 1 ? (i.sign ? sign_extend(v & 0xFF, 8) : v & 0xFF)
                                : (i.sign ? sign_extend(v & 0xFFFF, 16) : v & 0xFFFF);
        continue;
      }
      case ThumbOp::Branch:
      case ThumbOp::Call:
        // The return address is that of the next instruction, 4 bytes on, with bit 0 set to mark
        // Thumb code.
        if (i.op == ThumbOp::Call) s.r[14] = (i.addr + 4) | 1U;
        return i.imm;
      case ThumbOp::Divide: {
        // The caller sees to a zero divisor (the emulator's business).
        const std::uint32_t n = s.r[i.rn], m = s.r[i.rm];
        // The most negative number divided by -1 does not fit, and C++ does not define that
        // division. The processor gives the dividend back, so that case is taken before the signed
        // one.
        if (m == 0) s.r[i.rd] = 0;
        else if (!i.sign) s.r[i.rd] = n / m;
        else if (n == 0x80000000U && m == 0xFFFFFFFFU) s.r[i.rd] = n;
        else s.r[i.rd] = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) / static_cast<std::int32_t>(m));
        continue;
      }
      case ThumbOp::ReadMask: s.r[i.rd] = s.primask ? 1 : 0; continue;
      case ThumbOp::WriteMask: s.primask = s.r[i.rn] & 1; continue;
      case ThumbOp::SetMask: s.primask = i.imm2 != 0; continue;
      case ThumbOp::CompareBranch:
        // With imm2 at 0 the branch is taken on a zero register, with 1 on a nonzero one.
        if ((s.r[i.rn] != 0) == (i.imm2 != 0)) return i.imm;
        continue;
      // Nothing is done for these here, not even the move of the SP or a write-back of the base.
      case ThumbOp::Load:
      case ThumbOp::Store:
      case ThumbOp::Push:
      case ThumbOp::Pop:
      case ThumbOp::Return:
      case ThumbOp::Nop: continue;
    }
    if (i.setflags) {
      s.n = r >> 31;
      s.z = r == 0;
      // The arithmetic ops have set C and V in add_with_carry() already. The others set C from the
      // shifter or the immediate and leave V as it was.
      if (!arithmetic) s.c = carry;
    }
    if (i.writes) s.r[i.rd] = r;
  }
  return fallthrough;
}

}  // namespace vboard::cpu
