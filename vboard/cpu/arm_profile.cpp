// Where the emulated processor spends its instructions: per function of
// the image (--profile FILE) and, for the summary, the routines that move
// the display links' bytes, measured with everything they call.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "arm_impl.h"

namespace vboard::cpu {
namespace {

// The link routines whose cost per byte (and per pixel frame of a clear)
// the summary states; those the image has are measured. (The SPI2 byte
// exchange itself is inlined into its callers on the board: the clear
// states its cost per byte.)
constexpr const char* kMeasured[] = {"LCD_Clear", "Lcd_Clear", "SPI_WriteData", "OLED_WR_Byte"};

}  // namespace

SourceLines& ArmBackend::Impl::lines() {
  if (!source_lines) source_lines = std::make_unique<SourceLines>(image.path());
  return *source_lines;
}

std::string ArmBackend::Impl::source_of(std::uint32_t addr) { return lines().at(addr & ~1U).text(); }

void ArmBackend::Impl::setup_profile() {
  for (const char* name : kMeasured) {
    if (const auto addr = image.symbol(name)) {
      span_by_entry.emplace(*addr & ~1U, spans.size());
      spans.push_back({name});
    }
  }
  function_instructions.assign(image.functions().size(), 0);
  function_calls.assign(image.functions().size(), 0);
  profiling = true;
}

void ArmBackend::Impl::profile_block(std::uint32_t addr, const BlockInfo& b) {
  if (b.function >= 0) {
    const auto f = static_cast<std::size_t>(b.function);
    function_instructions[f] += b.instructions;
    if (b.function_entry) ++function_calls[f];
  }
  // A measured routine returns to the address its caller left in LR.
  const bool closes = !open_spans.empty() && open_spans.back().return_addr == addr;
  if ((b.span >= 0 || closes) && pending_cycles) sync_time();
  while (!open_spans.empty() && open_spans.back().return_addr == addr) {
    const OpenSpan& o = open_spans.back();
    Span& s = spans[o.span];
    s.instructions += instructions - b.instructions - o.instructions;
    s.spi2_bytes += board.spi2_frames() - o.spi2_bytes;
    s.pin_writes += pin_writes - o.pin_writes;
    s.ticks += board.now() - o.t;
    open_spans.pop_back();
  }
  if (b.span >= 0 && open_spans.size() < 16) {
    const auto span = static_cast<std::size_t>(b.span);
    ++spans[span].calls;
    open_spans.push_back({span, reg(UC_ARM_REG_LR) & ~1U, instructions - b.instructions, board.spi2_frames(),
                          pin_writes, board.now()});
  }
}

std::vector<std::string> ArmBackend::Impl::span_summary() const {
  std::vector<std::string> out;
  char buf[200];
  for (const Span& s : spans) {
    if (s.calls == 0) continue;
    const double instr = static_cast<double>(s.instructions);
    const double ns = static_cast<double>(ticks_to_ns(s.ticks));
    if (s.name == "LCD_Clear" && s.spi2_bytes >= 2) {
      // A pixel frame is two bytes on the wire.
      const double frames = static_cast<double>(s.spi2_bytes) / 2;
      std::snprintf(buf, sizeof buf, "%s: %llu calls, %.1f instructions and %.1f ns per pixel frame (%.1f per SPI2 byte)",
                    s.name.c_str(), static_cast<unsigned long long>(s.calls), instr / frames, ns / frames,
                    instr / static_cast<double>(s.spi2_bytes));
    } else if (s.spi2_bytes > 0) {
      const double bytes = static_cast<double>(s.spi2_bytes);
      std::snprintf(buf, sizeof buf, "%s: %llu calls, %.1f instructions and %.1f ns per SPI2 byte", s.name.c_str(),
                    static_cast<unsigned long long>(s.calls), instr / bytes, ns / bytes);
    } else if (s.pin_writes > 0) {
      const double calls = static_cast<double>(s.calls), writes = static_cast<double>(s.pin_writes);
      std::snprintf(buf, sizeof buf, "%s: %llu calls, %.1f instructions and %.1f ns per byte, %.1f instructions per pin write",
                    s.name.c_str(), static_cast<unsigned long long>(s.calls), instr / calls, ns / calls,
                    instr / writes);
    } else {
      continue;
    }
    out.emplace_back(buf);
  }
  return out;
}

void ArmBackend::Impl::write_profile() const {
  std::vector<std::size_t> order(function_instructions.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return function_instructions[a] > function_instructions[b]; });
  std::ofstream f(options.profile_file);
  const double total = static_cast<double>(std::max<std::uint64_t>(instructions, 1));
  f << "# instructions per function of " << image.path() << " (" << instructions << " in all)\n"
    << "# instructions  share  calls  instructions/call  function\n";
  char line[96];
  for (std::size_t i : order) {
    if (function_instructions[i] == 0) break;
    const std::uint64_t calls = function_calls[i];
    std::snprintf(line, sizeof line, "%14llu %5.1f%% %10llu %12.1f  ",
                  static_cast<unsigned long long>(function_instructions[i]),
                  100.0 * static_cast<double>(function_instructions[i]) / total, static_cast<unsigned long long>(calls),
                  calls ? static_cast<double>(function_instructions[i]) / static_cast<double>(calls) : 0.0);
    f << line << image.functions()[i].name << "\n";
  }
  f.flush();
  if (!f) throw std::runtime_error("cannot write the profile " + options.profile_file);
}

std::vector<std::string> ArmBackend::summary() const {
  const Impl& s = *impl_;
  std::vector<std::string> out;
  char buf[200];
  const double wall = std::chrono::duration<double>(s.wall).count();
  std::snprintf(buf, sizeof buf, "arm: %s; %.1f M instructions, %.1f emulated MIPS; stack used %u of 1024 bytes",
                s.image.path().c_str(), static_cast<double>(s.instructions) / 1e6,
                wall > 0 ? static_cast<double>(s.instructions) / wall / 1e6 : 0.0, s.stack_used());
  out.emplace_back(buf);
  for (const std::string& line : s.span_summary()) out.push_back("arm: " + line);
  for (const FaultRecord& f : s.faults) {
    std::snprintf(buf, sizeof buf, "arm: fault at %.6f s: exception %d, ", static_cast<double>(f.t) / kTicksPerSecond,
                  f.exception);
    out.push_back(buf + f.where + ", " + f.cause);
  }
  return out;
}

}  // namespace vboard::cpu
