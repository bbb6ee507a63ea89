// Where the emulated processor spends its instructions and cycles: the
// call graph (call_graph.h) written as a callgrind profile (--profile FILE)
// and as folded stacks (--profile-folded FILE), and, for the summary, the
// routines that move the display links' bytes, measured with everything
// they call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "arm_impl.h"
#include "fault_locator.h"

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

std::string ArmBackend::access_site(std::uint32_t addr, const void*) {
  Impl& s = *impl_;
  const std::uint32_t pc = s.access_pc(addr);
  char buf[24];
  std::snprintf(buf, sizeof buf, "pc 0x%08X ", pc);
  std::string site = buf + s.image.describe(pc);
  if (std::string source = s.source_of(pc); !source.empty()) site += " " + source;
  // The calls that led here, as far as the call graph saw them.
  constexpr std::size_t kDepth = 8;
  if (s.graph)
    for (const CallGraph::Caller& c : s.graph->callers(kDepth))
      site += " < " + c.function + (c.line ? " " + c.line.text() : "") + (c.interrupted ? " (interrupted)" : "");
  return site;
}

std::uint32_t ArmBackend::Impl::access_pc(std::uint32_t addr) {
  // The emulator does not keep the PC up to date during an access, but the
  // core registers are the instruction's own. The block's accesses come in
  // program order: the first load or store after the last one found whose
  // address, from the registers, covers this one made it.
  std::vector<std::uint8_t> code(block_size);
  if (!block_size || uc_mem_read(uc, block_start, code.data(), code.size()) != UC_ERR_OK) return block_start;
  if (site_block != block_start || site_instructions != instructions) {
    site_block = block_start;
    site_instructions = instructions;
    site_next = block_start;
  }
  const auto r = [&](unsigned n) {
    return reg(n == 13 ? UC_ARM_REG_SP : n == 14 ? UC_ARM_REG_LR : UC_ARM_REG_R0 + static_cast<int>(n));
  };
  for (const std::uint32_t from : {site_next, block_start}) {
    const std::span<const std::uint8_t> rest(code.data() + (from - block_start), code.size() - (from - block_start));
    if (const auto at = locate_data_fault(from, rest, addr, r)) {
      const auto hw = static_cast<std::uint16_t>(code[*at - block_start] | code[*at - block_start + 1] << 8);
      site_next = std::min(*at + ((hw >> 11) >= 0x1D ? 4U : 2U), block_start + block_size);
      return *at;
    }
  }
  return block_start;
}

void ArmBackend::Impl::setup_profile() {
  for (const char* name : options.profiled() ? kMeasured : std::span<const char* const>{}) {
    if (const auto addr = image.symbol(name)) {
      span_by_entry.emplace(*addr & ~1U, spans.size());
      spans.push_back({name});
    }
  }
  graph = std::make_unique<CallGraph>(image, lines(), [this](std::uint32_t addr, std::span<std::uint8_t> out) {
    return uc_mem_read(uc, addr, out.data(), out.size()) == UC_ERR_OK;
  });
  profiling = true;
}

// The processor's cycle count: what the board has been told, and what it has not yet.
std::uint64_t ArmBackend::Impl::cycles_now() const { return board.cycles() + pending_cycles; }

void ArmBackend::Impl::profile_exception_entry(std::uint32_t return_addr) {
  graph->exception_entry(return_addr & ~1U, reg(UC_ARM_REG_SP), cycles_now());
}

void ArmBackend::Impl::profile_exception_return() { graph->exception_return(cycles_now()); }

void ArmBackend::Impl::profile_block(std::uint32_t addr, const BlockInfo& b) {
  // SP and LR are read only when the call graph asks for them (at a
  // function's entry or a possible return): reading registers is dear.
  struct Regs {
    static void read(void* impl, std::uint32_t& sp, std::uint32_t& lr) {
      static constexpr int kIds[2] = {UC_ARM_REG_SP, UC_ARM_REG_LR};
      void* ptrs[2] = {&sp, &lr};
      uc_reg_read_batch(static_cast<Impl*>(impl)->uc, const_cast<int*>(kIds), ptrs, 2);
    }
  };
  graph->block(addr, static_cast<std::uint32_t>(b.key & 0xFFFF), cycles_now(), &Regs::read, this);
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
      // The byte routines of the bit-banged links are per byte; anything
      // else measured (the small panels' clear) per call.
      const char* per = s.name == "SPI_WriteData" || s.name == "OLED_WR_Byte" ? "byte" : "call";
      const double calls = static_cast<double>(s.calls), writes = static_cast<double>(s.pin_writes);
      std::snprintf(buf, sizeof buf, "%s: %llu calls, %.1f instructions and %.1f ns per %s, %.1f instructions per pin write",
                    s.name.c_str(), static_cast<unsigned long long>(s.calls), instr / calls, ns / calls, per,
                    instr / writes);
    } else {
      continue;
    }
    out.emplace_back(buf);
  }
  return out;
}

namespace {

// The whole of `text` as `path`, through a temporary file beside it that is
// renamed into place: a failed write leaves no truncated file. "" when it
// worked, else the reason.
std::string write_replacing(const std::string& path, const std::string& text) {
  std::filesystem::path tmp_path(path);
  std::string tmp = (tmp_path.parent_path() / ("." + tmp_path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return std::string("cannot create a file beside it: ") + std::strerror(errno);
  ::fchmod(fd, 0644);
  std::string error;
  for (std::size_t done = 0; done < text.size() && error.empty();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = std::string("write failed: ") + std::strerror(n < 0 ? errno : ENOSPC);
    else done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error.empty()) error = std::string("write failed: ") + std::strerror(errno);
  if (error.empty() && ::rename(tmp.c_str(), path.c_str()) != 0)
    error = std::string("cannot rename into place: ") + std::strerror(errno);
  if (!error.empty()) ::unlink(tmp.c_str());
  return error;
}

}  // namespace

std::string ArmBackend::Impl::write_profile() {
  graph->finish(cycles_now());
  for (const auto& [option, file, folded] : {std::tuple{"--profile", &options.profile_file, false},
                                             std::tuple{"--profile-folded", &options.profile_folded_file, true}}) {
    if (file->empty()) continue;
    std::ostringstream text;
    if (folded) graph->write_folded(text);
    else graph->write_callgrind(text, image.path());
    if (std::string e = write_replacing(*file, text.str()); !e.empty())
      return std::string(option) + " " + *file + ": " + e;
  }
  return {};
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
