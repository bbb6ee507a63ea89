// `monitor` commands of the GDB server (qRcmd): what a probe's own
// commands do on a real board, and what only the virtual one can do
// (the glass as a picture, the frame trace, a unit's registers by name).
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "arm_impl.h"
#include "registers/regs.h"

namespace vboard::cpu {
namespace {

// Rows of the help text only: monitor() below tests the command words itself, so a new command
// needs a row here and a branch there.
struct Command {
  const char* usage;
  const char* help;
};
constexpr Command kCommands[] = {
    {"help", "this list"},
    {"reset [halt]", "power-on reset: the board, every model and the glass as at power-on, virtual time from 0; "
                     "the core waits at its reset vector for the next continue"},
    {"halt", "the core is halted while the debugger has the prompt: where it stands"},
    {"time", "virtual time since power-on, the processor's cycles and instructions"},
    {"screen FILE", "the glass as it is now, as a PNG file"},
    {"trace on|off", "the frame trace (--trace) on or off from now"},
    {"regs UNIT", "a unit's registers with their values (RCC, GPIOB, SPI2, TIM3, USART1, SCB, ...)"},
    {"watchpoints", "the DWT's data comparators that watch, rwatch and awatch share"},
};

// One row of the `regs` table. A unit appears on as many rows as it has registers, so both the
// lookup and the list of units walk the whole table.
struct UnitRegister {
  const char* unit;
  const char* name;
  std::uint32_t addr;
};

// The row's address comes from the constant named unit_name in chip::reg; the offset the list
// passes along is not used.
#define VBOARD_REGISTER_ROW(unit, name, off) {#unit, #name, static_cast<std::uint32_t>(chip::reg::unit##_##name)},
constexpr UnitRegister kRegisters[] = {CHIP_PERIPHERAL_REGISTERS(VBOARD_REGISTER_ROW)
                                           CHIP_CORE_REGISTERS(VBOARD_REGISTER_ROW)};
#undef VBOARD_REGISTER_ROW

// Splits at white space, with no quoting: a file name with a space in it counts as two words, and
// `screen` then fails its check for exactly two.
std::vector<std::string> words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Changes only a to z, whatever the locale; digits, as in spi2, stay as they are.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string help_text() {
  std::string text = "monitor commands of the virtual board:\n";
  for (const Command& c : kCommands) {
    // snprintf cuts a row at 199 characters, its newline included, so a help text has to stay well
    // below that.
    char line[200];
    std::snprintf(line, sizeof line, "  %-14s %s\n", c.usage, c.help);
    text += line;
  }
  return text;
}

}  // namespace

MonitorReply ArmBackend::monitor(std::string_view line) {
  Impl& s = *impl_;
  const std::vector<std::string> w = words(line);
  // A missing word reads as "", so an empty line gives an empty command and gets the help text.
  const auto arg = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
  const std::string command = arg(0);
  char buf[256];
  if (command.empty() || command == "help") return {help_text()};
  // Each branch checks its number of words too; a known command with the wrong words falls through
  // to the last return. `reset` and `reset halt` do the same.
  if (command == "reset" && (w.size() == 1 || (w.size() == 2 && w[1] == "halt"))) {
    if (std::string e = s.power_on_again("reset by the debugger (monitor reset)"); !e.empty())
      return {"reset: " + e + "\n", false};
    std::snprintf(buf, sizeof buf, "reset: the board is at power-on; the core waits at its reset vector, %s\n",
                  s.image.describe(s.pc).c_str());
    return {buf};
  }
  if (command == "halt" && w.size() == 1) {
    std::snprintf(buf, sizeof buf, "halted at %s\n", s.image.describe(s.pc).c_str());
    return {buf};
  }
  if (command == "time" && w.size() == 1) {
    // Cycles executed since the last report are still in pending_cycles; without this the board's
    // time and cycle count would lag behind the instruction count printed beside them.
    s.sync_time();
    const double seconds = static_cast<double>(s.board.now()) / static_cast<double>(kTicksPerSecond);
    std::snprintf(buf, sizeof buf,
                  "virtual time %.6f s since power-on; %" PRIu64 " cycles at %.1f MHz; %" PRIu64 " instructions\n",
                  seconds, s.board.cycles(), s.board.cpu_hz() / 1e6, s.instructions);
    return {buf};
  }
  if (command == "screen" && w.size() == 2) {
    // The host is optional; `screen` and `trace` depend on it and answer with a failure when there
    // is none.
    if (!s.options.host) return {"screen: not on this run\n", false};
    if (std::string e = s.options.host->write_screen(w[1]); !e.empty()) return {"screen: " + e + "\n", false};
    return {"screen: the glass written to " + w[1] + "\n"};
  }
  if (command == "trace" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    if (!s.options.host) return {"trace: not on this run\n", false};
    return {"trace: " + s.options.host->set_trace(w[1] == "on") + "\n"};
  }
  if (command == "regs" && w.size() == 2) {
    const std::string unit = upper(w[1]);
    std::string text;
    for (const UnitRegister& r : kRegisters) {
      if (upper(r.unit) != unit) continue;
      std::snprintf(buf, sizeof buf, "  %s_%-10s 0x%08" PRIx32 "  = 0x%08" PRIx32 "\n", r.unit, r.name, r.addr,
                    s.board.peek32(r.addr));
      text += buf;
    }
    // No row matched, so the reply lists the units there are. The search includes the leading
    // space and the comma, so that a name is not taken as present because a longer one contains
    // it: " TIM1," is not found in " TIM10,".
    if (text.empty()) {
      std::string units;
      for (const UnitRegister& r : kRegisters)
        if (units.find(std::string(" ") + r.unit + ",") == std::string::npos) units += std::string(" ") + r.unit + ",";
      // Drops the comma after the last unit.
      units.pop_back();
      return {"regs: no unit " + w[1] + " in the register list; there are" + units + "\n", false};
    }
    return {text};
  }
  if (command == "watchpoints" && w.size() == 1) {
    unsigned used = 0;
    for (const Impl::Watch& watch : s.watches) used += watch.comparators;
    std::snprintf(buf, sizeof buf,
                  "the DWT has %u data comparators, %u in use; a watched range takes one per aligned "
                  "power-of-two piece\n",
                  kWatchComparators, used);
    return {buf};
  }
  return {"unknown or malformed monitor command \"" + std::string(line) + "\"\n" + help_text(), false};
}

}  // namespace vboard::cpu
