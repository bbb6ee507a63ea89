// Exception entry and return by the ARMv7-M rules, done here because the
// emulator takes none itself: stacking of the basic or the extended (FP)
// frame, EXC_RETURN, and fault escalation to HardFault and lock-up.
#include <unicorn/unicorn.h>

#include <cstdio>

#include "address_map.h"
#include "arm_impl.h"

namespace vboard::cpu {
namespace {

constexpr std::uint32_t kVtor = 0xE000ED08, kShcsr = 0xE000ED24;
// FPCA says the running code has used the FPU, so its FP registers have to be stacked.
constexpr std::uint32_t kControlFpca = 1U << 2;
// Set in the stacked xPSR when entry skipped 4 bytes to align the frame, so that the return can
// add them back.
constexpr std::uint32_t kXpsrRealigned = 1U << 9;
constexpr std::uint32_t kHfsrForced = 1U << 30, kHfsrDebugEvt = 1U << 31;
// The basic frame is 8 core words, 32 bytes. The extended one adds S0-S15, FPSCR and a reserved
// word: 26 words, 104 bytes.
constexpr std::uint32_t kBasicFrame = 8 * 4, kFpFrame = 26 * 4;

const char* exception_name(int n) {
  switch (n) {
    case 2: return "NMI";
    case 3: return "HardFault";
    case 4: return "MemManage";
    case 5: return "BusFault";
    case 6: return "UsageFault";
    case 11: return "SVCall";
    case 14: return "PendSV";
    case 15: return "SysTick";
    default: return "IRQ";
  }
}

// The status bits of CFSR and HFSR in words.
std::string decode_status(std::uint32_t cfsr, std::uint32_t hfsr, std::uint32_t mmfar, std::uint32_t bfar) {
  // A CFSR of 0x8200 with an HFSR of 0x40000000 gives "CFSR 0x00008200 PRECISERR, HFSR 0x40000000
  // FORCED, BFAR ...".
  static constexpr struct {
    std::uint32_t bit;
    const char* name;
  } kCfsr[] = {{1U << 0, "IACCVIOL"},  {1U << 1, "DACCVIOL"},   {1U << 3, "MUNSTKERR"}, {1U << 4, "MSTKERR"},
               {1U << 8, "IBUSERR"},   {1U << 9, "PRECISERR"},  {1U << 10, "IMPRECISERR"},
               {1U << 11, "UNSTKERR"}, {1U << 12, "STKERR"},    {1U << 16, "UNDEFINSTR"},
               {1U << 17, "INVSTATE"}, {1U << 18, "INVPC"},     {1U << 19, "NOCP"},
               {1U << 24, "UNALIGNED"}, {1U << 25, "DIVBYZERO"}};
  char buf[64];
  std::snprintf(buf, sizeof buf, "CFSR 0x%08X", cfsr);
  std::string out = buf;
  for (const auto& f : kCfsr)
    if (cfsr & f.bit) out += std::string(" ") + f.name;
  std::snprintf(buf, sizeof buf, ", HFSR 0x%08X", hfsr);
  out += buf;
  if (hfsr & kHfsrForced) out += " FORCED";
  if (hfsr & kHfsrDebugEvt) out += " DEBUGEVT";
  // Bits 7 and 15 mark MMFAR and BFAR as valid; without them the address registers hold nothing
  // worth printing.
  if (cfsr & (1U << 7)) {
    std::snprintf(buf, sizeof buf, ", MMFAR 0x%08X", mmfar);
    out += buf;
  }
  if (cfsr & (1U << 15)) {
    std::snprintf(buf, sizeof buf, ", BFAR 0x%08X", bfar);
    out += buf;
  }
  return out;
}

}  // namespace

// True when the frame_bytes below sp lie within one writable memory. The stack grows down, so sp
// may equal the end of the region; the last comparison rejects an sp so low that the subtraction
// wrapped.
bool ArmBackend::Impl::stack_frame(std::uint32_t sp, std::uint32_t frame_bytes) const {
  for (const MemoryRegion& r : kMemories) {
    if (r.writable && sp - frame_bytes >= r.base && sp <= r.base + r.size && sp >= frame_bytes) return true;
  }
  return false;
}

// Just records the stop; the caller has to return at once without going on with the exception.
void ArmBackend::Impl::lockup(const std::string& why) {
  stop_detail = "lock-up: " + why;
  stop = Stop::Lockup;
}

void ArmBackend::Impl::take_exception(int n, std::uint32_t return_addr) {
  if (graph) profile_exception_entry(return_addr);
  const std::uint32_t control = reg(UC_ARM_REG_CONTROL);
  const bool fp = control & kControlFpca;
  const std::uint32_t frame = fp ? kFpFrame : kBasicFrame;
  const std::uint32_t sp = reg(UC_ARM_REG_SP);
  std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  // The frame must start at a multiple of 8. From SP 0x20001004 a basic frame would start at
  // 0x20000FE4, so it moves to 0x20000FE0 and the stacked xPSR notes it.
  std::uint32_t frame_ptr = sp - frame;
  if (frame_ptr & 4) {
    frame_ptr -= 4;
    xpsr |= kXpsrRealigned;
  }
  // Checked before anything is written, padding included. A stack_bottom of 0 means it is not
  // known, and the message then does not blame an overflow.
  if (!stack_frame(sp, sp - frame_ptr)) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "stacking for %s failed: SP 0x%08X is outside RAM%s", exception_name(n), sp,
                  stack_bottom && sp < stack_bottom + frame ? " (stack overflow)" : "");
    return lockup(buf);
  }
  std::uint32_t words[26] = {reg(UC_ARM_REG_R0), reg(UC_ARM_REG_R1), reg(UC_ARM_REG_R2),  reg(UC_ARM_REG_R3),
                             reg(UC_ARM_REG_R12), reg(UC_ARM_REG_LR), return_addr & ~1U, xpsr};
  if (fp) {
    for (int i = 0; i < 16; ++i) words[8 + i] = reg(UC_ARM_REG_S0 + i);
    words[24] = reg(UC_ARM_REG_FPSCR);
    words[25] = 0;
  }
  uc_mem_write(uc, frame_ptr, words, frame);
  // Has to be read before enter_exception makes n the active one.
  const bool from_thread = board.active_exception() == 0;
  // Without FP this gives 0xFFFFFFF9 from thread mode and 0xFFFFFFF1 from a handler; with an FP
  // frame, 0xFFFFFFE9 and 0xFFFFFFE1. exception_return reads the frame size back from bit 4.
  const std::uint32_t exc_return = 0xFFFFFFE1U | (fp ? 0 : 0x10U) | (from_thread ? 0x8U : 0);
  set_reg(UC_ARM_REG_SP, frame_ptr);
  set_reg(UC_ARM_REG_LR, exc_return);
  // The handler starts without FP state of its own, so an exception nested in it stacks a basic
  // frame unless it uses the FPU.
  set_reg(UC_ARM_REG_CONTROL, control & ~kControlFpca);
  set_reg(UC_ARM_REG_IPSR, static_cast<std::uint32_t>(n));
  // Unicorn keeps its flags cached apart from xPSR: write them back, or
  // the exception return turns into a plain branch.
  set_reg(UC_ARM_REG_APSR_NZCV, reg(UC_ARM_REG_APSR_NZCV));
  report_cycles();
  board.enter_exception(n);
  after_board_access();
  std::uint32_t vector = 0;
  // One word per exception from the table base: SysTick, number 15, is at offset 60.
  uc_mem_read(uc, (board.peek32(kVtor) & ~0x7FU) + 4U * static_cast<std::uint32_t>(n), &vector, 4);
  const bool unclaimed = (vector & ~1U) == default_handler && default_handler != 0;
  if (n >= kHardFault && n <= kUsageFault) watch_stuck = true;
  if (unclaimed) watch_stuck = true;
  if (vector == 0 || !(vector & 1)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "the vector of exception %d (%s) is 0x%08X, not Thumb code", n, exception_name(n),
                  vector);
    return lockup(buf);
  }
  pc = vector & ~1U;
}

void ArmBackend::Impl::exception_return() {
  // The PC holds the EXC_RETURN value the handler branched to; bit 0 is put back because a PC does
  // not keep it.
  const std::uint32_t exc_return = reg(UC_ARM_REG_PC) | 1U;
  const bool fp = !(exc_return & 0x10);
  const std::uint32_t frame = fp ? kFpFrame : kBasicFrame;
  const std::uint32_t sp = reg(UC_ARM_REG_SP);
  std::uint32_t words[26] = {};
  if (uc_mem_read(uc, sp, words, frame) != UC_ERR_OK) {
    lockup("unstacking failed");
    uc_emu_stop(uc);
    return;
  }
  set_reg(UC_ARM_REG_R0, words[0]);
  set_reg(UC_ARM_REG_R1, words[1]);
  set_reg(UC_ARM_REG_R2, words[2]);
  set_reg(UC_ARM_REG_R3, words[3]);
  set_reg(UC_ARM_REG_R12, words[4]);
  set_reg(UC_ARM_REG_LR, words[5]);
  const std::uint32_t xpsr = words[7];
  if (fp) {
    for (int i = 0; i < 16; ++i) set_reg(UC_ARM_REG_S0 + i, words[8 + i]);
    set_reg(UC_ARM_REG_FPSCR, words[24]);
  }
  // Undoes the entry: 0x20000FE0 + 32 + 4 is 0x20001004 again.
  set_reg(UC_ARM_REG_SP, sp + frame + ((xpsr & kXpsrRealigned) ? 4 : 0));
  const std::uint32_t control = reg(UC_ARM_REG_CONTROL);
  set_reg(UC_ARM_REG_CONTROL, fp ? control | kControlFpca : control & ~kControlFpca);
  // Read before leave_exception, after which the board no longer has it as active.
  const int n = board.active_exception();
  report_cycles();
  board.leave_exception(n);
  after_board_access();
  if (n >= kHardFault && n <= kUsageFault) watch_stuck = false;
  // 0 returns to thread mode, another number to the handler that was interrupted. The flags are
  // written twice below because Unicorn caches them apart from xPSR.
  set_reg(UC_ARM_REG_IPSR, xpsr & 0x1FF);
  set_reg(UC_ARM_REG_XPSR_NZCVQG, xpsr);
  set_reg(UC_ARM_REG_APSR_NZCV, xpsr & 0xF0000000);
  set_reg(UC_ARM_REG_PC, words[6] | 1U);
  pc = words[6] & ~1U;
  if (graph) profile_exception_return();
}

void ArmBackend::Impl::take_fault(const Fault& f) {
  sync_time();
  FaultStatus status;
  status.cfsr = f.cfsr;
  // Both address registers get the address; the valid bits in cfsr tell which one counts.
  status.mmfar = status.bfar = f.addr;
  int target = f.exception;
  const int exec = board.execution_priority();
  const std::uint32_t shcsr = board.peek32(kShcsr);
  const bool enabled = (f.exception == kMemManage && (shcsr & (1U << 16))) ||
                       (f.exception == kBusFault && (shcsr & (1U << 17))) ||
                       (f.exception == kUsageFault && (shcsr & (1U << 18)));
  if (f.exception == kHardFault) {
    status.hfsr = kHfsrDebugEvt;
  } else if (!enabled || board.exception_priority(f.exception) >= exec) {
    target = kHardFault;  // escalated
    status.hfsr = kHfsrForced;
  }
  // Comes before the status registers are read back for the record below.
  board.record_fault(status);
  char buf[64];
  std::snprintf(buf, sizeof buf, " at 0x%08X", f.pc);
  const auto with_source = [this](std::string text, std::uint32_t addr) {
    const std::string source = source_of(addr);
    return source.empty() ? text : text + ", " + source;
  };
  const std::uint32_t lr = reg(UC_ARM_REG_LR) & ~1U;
  // Inside a handler LR may hold an EXC_RETURN value, which has no source line to look up.
  const std::string caller = lr >= 0xFFFFFFE0U ? image.describe(lr) : with_source(image.describe(lr), lr);
  FaultRecord rec{target, f.pc, with_source(image.describe(f.pc) + buf, f.pc) + " (LR " + caller + ")",
                  decode_status(board.peek32(0xE000ED28), board.peek32(0xE000ED2C), board.peek32(0xE000ED34),
                                board.peek32(0xE000ED38)),
                  board.now()};
  if (stack_bottom && reg(UC_ARM_REG_SP) < stack_bottom) rec.cause += " (SP below the stack: stack overflow)";
  faults.push_back(rec);
  // Priorities below 0 belong to HardFault, NMI or a set FAULTMASK, where a further fault cannot
  // be taken. The record is already stored, so the summary still has it.
  if (target == kHardFault && exec < 0) {
    return lockup(std::string("fault in ") + exception_name(board.active_exception()) + ": " + rec.where + ", " +
                  rec.cause);
  }
  stop_detail = std::string(exception_name(target)) + " in " + rec.where + ": " + rec.cause;
  // The return address is the faulting instruction itself, so a handler that simply returns runs
  // it again.
  take_exception(target, f.pc);
}

}  // namespace vboard::cpu
