// The emulated processor as a GDB target: registers in the numbering of
// the Cortex-M target description, memory, breakpoints, stepping.
#include <unicorn/unicorn.h>

#include <cstring>

#include "address_map.h"
#include "arm_impl.h"

namespace vboard::cpu {
namespace {

std::vector<GdbRegister> make_registers() {
  std::vector<GdbRegister> r;
  const char* kCore = "org.gnu.gdb.arm.m-profile";
  for (int i = 0; i <= 12; ++i) r.push_back({"r" + std::to_string(i), 32, "uint32", kCore});
  r.push_back({"sp", 32, "data_ptr", kCore});
  r.push_back({"lr", 32, "uint32", kCore});
  r.push_back({"pc", 32, "code_ptr", kCore});
  r.push_back({"xpsr", 32, "uint32", kCore});
  for (const char* name : {"msp", "psp", "primask", "basepri", "faultmask", "control"})
    r.push_back({name, 32, "uint32", "org.gnu.gdb.arm.m-system"});
  for (int i = 0; i < 16; ++i) r.push_back({"d" + std::to_string(i), 64, "ieee_double", "org.gnu.gdb.arm.vfp"});
  r.push_back({"fpscr", 32, "int", "org.gnu.gdb.arm.vfp"});
  return r;
}

const std::vector<GdbRegister>& register_list() {
  static const std::vector<GdbRegister> list = make_registers();
  return list;
}

// Unicorn's register of GDB register n.
int unicorn_id(std::size_t n) {
  static constexpr int kSystem[] = {UC_ARM_REG_MSP,     UC_ARM_REG_PSP,       UC_ARM_REG_PRIMASK,
                                    UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
  if (n <= 12) return UC_ARM_REG_R0 + static_cast<int>(n);
  if (n == 13) return UC_ARM_REG_SP;
  if (n == 14) return UC_ARM_REG_LR;
  if (n == 15) return UC_ARM_REG_PC;
  if (n == 16) return UC_ARM_REG_XPSR;
  if (n <= 22) return kSystem[n - 17];
  if (n <= 38) return UC_ARM_REG_D0 + static_cast<int>(n - 23);
  return UC_ARM_REG_FPSCR;
}

void on_breakpoint(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  const auto addr = static_cast<std::uint32_t>(address);
  if (!s.breakpoints.count(addr)) return;
  if (addr == s.skip_breakpoint) {
    s.skip_breakpoint = ~0U;  // the one we resumed from runs once
    return;
  }
  s.request_stop(Stop::Breakpoint, addr);
}

bool in_register_space(std::uint32_t addr) {
  for (const RegisterSpace& r : kRegisterSpaces)
    if (addr - r.base < r.size) return true;
  return false;
}

}  // namespace

const std::vector<GdbRegister>& ArmBackend::registers() const { return register_list(); }

std::vector<std::uint8_t> ArmBackend::read_register(std::size_t n) {
  Impl& s = *impl_;
  const GdbRegister& r = register_list().at(n);
  std::vector<std::uint8_t> out(r.bits / 8);
  if (n == 15) {
    // Stopped in a hook, Unicorn's PC can be stale: the loop's is right.
    std::memcpy(out.data(), &s.pc, 4);
  } else if (r.bits == 64) {
    std::uint64_t v = 0;
    uc_reg_read(s.uc, unicorn_id(n), &v);
    std::memcpy(out.data(), &v, 8);
  } else {
    const std::uint32_t v = s.reg(unicorn_id(n));
    std::memcpy(out.data(), &v, 4);
  }
  return out;
}

void ArmBackend::write_register(std::size_t n, std::span<const std::uint8_t> bytes) {
  Impl& s = *impl_;
  const GdbRegister& r = register_list().at(n);
  if (bytes.size() != r.bits / 8) return;
  if (r.bits == 64) {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data(), 8);
    uc_reg_write(s.uc, unicorn_id(n), &v);
    return;
  }
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data(), 4);
  if (n == 15) {
    s.pc = v & ~1U;
    return;
  }
  s.set_reg(unicorn_id(n), v);
}

bool ArmBackend::read_memory(std::uint32_t addr, std::span<std::uint8_t> out) {
  Impl& s = *impl_;
  for (std::size_t i = 0; i < out.size();) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    if (in_register_space(a)) {
      // Registers read without side effects, a word at a time.
      const std::uint32_t word = s.board.peek32(a & ~3U);
      out[i++] = static_cast<std::uint8_t>(word >> (8 * (a & 3)));
      continue;
    }
    if (uc_mem_read(s.uc, a, &out[i], 1) != UC_ERR_OK) return false;
    ++i;
  }
  return true;
}

bool ArmBackend::write_memory(std::uint32_t addr, std::span<const std::uint8_t> bytes) {
  Impl& s = *impl_;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    if (in_register_space(a)) {
      try {
        s.sync_time();
        s.board.write(a, bytes[i], 1);
      } catch (const PowerOff&) {
      } catch (const ResetRequested&) {
      }
      continue;
    }
    if (uc_mem_write(s.uc, a, &bytes[i], 1) != UC_ERR_OK) return false;
  }
  // Code may have changed: translate it again.
  uc_ctl_remove_cache(s.uc, addr, addr + bytes.size());
  return true;
}

bool ArmBackend::insert_breakpoint(std::uint32_t addr, bool) {
  Impl& s = *impl_;
  addr &= ~1U;
  // A software and a hardware breakpoint at one address share the hook.
  if (s.breakpoints.count(addr)) {
    ++s.breakpoint_refs[addr];
    return true;
  }
  uc_hook h;
  if (uc_hook_add(s.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_breakpoint), &s, addr, addr) != UC_ERR_OK)
    return false;
  s.breakpoints.insert(addr);
  s.breakpoint_hooks[addr] = h;
  s.breakpoint_refs[addr] = 1;
  // A hook applies to code translated after it: drop what covers the address.
  uc_ctl_remove_cache(s.uc, addr, addr + 4);
  return true;
}

bool ArmBackend::remove_breakpoint(std::uint32_t addr, bool) {
  Impl& s = *impl_;
  addr &= ~1U;
  const auto it = s.breakpoint_hooks.find(addr);
  if (it == s.breakpoint_hooks.end()) return false;
  if (--s.breakpoint_refs[addr] > 0) return true;
  s.breakpoint_refs.erase(addr);
  uc_hook_del(s.uc, it->second);
  s.breakpoint_hooks.erase(it);
  s.breakpoints.erase(addr);
  uc_ctl_remove_cache(s.uc, addr, addr + 4);
  return true;
}

StopReason ArmBackend::resume(bool single_step, const std::function<bool()>& stop_requested) {
  Impl& s = *impl_;
  if (s.ended) return {StopReason::Kind::Exited, s.result.failed ? 1 : 0};
  s.stop_requested = &stop_requested;
  s.poll_countdown = 4096;
  s.skip_breakpoint = s.breakpoints.count(s.pc) ? s.pc : ~0U;
  const Stop why = s.run_until_stop(single_step);
  s.stop_requested = nullptr;
  switch (why) {
    case Stop::Breakpoint: return {StopReason::Kind::Breakpoint};
    case Stop::Step: return {StopReason::Kind::Step};
    case Stop::Interrupted: return {StopReason::Kind::Interrupted};
    case Stop::Stuck:
    case Stop::Lockup:
      s.finish(why);
      return {StopReason::Kind::Fault};
    default:
      s.finish(why);
      return {StopReason::Kind::Exited, s.result.failed ? 1 : 0};
  }
}

void ArmBackend::detach() {
  Impl& s = *impl_;
  for (const auto& [addr, h] : s.breakpoint_hooks) {
    uc_hook_del(s.uc, h);
    uc_ctl_remove_cache(s.uc, addr, addr + 4);
  }
  s.breakpoint_hooks.clear();
  s.breakpoint_refs.clear();
  s.breakpoints.clear();
}

void ArmBackend::kill() {
  detach();
  impl_->finish(Stop::Killed);
}

}  // namespace vboard::cpu
