#include "access_log.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "access_units.h"

namespace vboard {
namespace {

static_assert(std::size(kAccessUnits) <= 32, "a bit per unit");

// A unit's registers lie below the next unit's base, and within 4 KiB of its own.
constexpr std::uint32_t kMaxUnitSpan = 0x1000;

struct UnitSpan {
  std::uint32_t base, end;
  unsigned index;
};

std::vector<UnitSpan> unit_spans() {
  std::vector<UnitSpan> spans;
  for (unsigned i = 0; i < std::size(kAccessUnits); ++i) spans.push_back({kAccessUnits[i].base, 0, i});
  std::sort(spans.begin(), spans.end(), [](const UnitSpan& a, const UnitSpan& b) { return a.base < b.base; });
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::uint32_t next = i + 1 < spans.size() ? spans[i + 1].base : 0xFFFFFFFFU;
    spans[i].end = spans[i].base + std::min(kMaxUnitSpan, next - spans[i].base);
  }
  return spans;
}

const std::vector<UnitSpan>& spans() {
  static const std::vector<UnitSpan> s = unit_spans();
  return s;
}

// The registers of the list by address, each with its unit's index.
struct KnownRegister {
  std::uint32_t addr;
  unsigned unit;
  std::string_view name;
};

std::vector<KnownRegister> known_registers() {
  std::vector<KnownRegister> regs;
  for (const AccessRegister& r : kAccessRegisters) {
    const auto unit = std::find_if(std::begin(kAccessUnits), std::end(kAccessUnits),
                                   [&](const AccessUnit& u) { return u.name == r.unit; });
    regs.push_back({r.addr, static_cast<unsigned>(unit - std::begin(kAccessUnits)), r.name});
  }
  std::sort(regs.begin(), regs.end(), [](const KnownRegister& a, const KnownRegister& b) { return a.addr < b.addr; });
  return regs;
}

// The listed register at addr, or holding addr in its word.
const KnownRegister* known_register(std::uint32_t addr) {
  static const std::vector<KnownRegister> regs = known_registers();
  for (const std::uint32_t at : {addr, addr & ~3U}) {
    const auto it = std::lower_bound(regs.begin(), regs.end(), at,
                                     [](const KnownRegister& r, std::uint32_t a) { return r.addr < a; });
    if (it != regs.end() && it->addr == at) return &*it;
  }
  return nullptr;
}

// The unit of an address: its listed register's, else the unit whose block holds it.
int unit_of(std::uint32_t addr) {
  if (const KnownRegister* r = known_register(addr)) return static_cast<int>(r->unit);
  const auto& s = spans();
  const auto it = std::upper_bound(s.begin(), s.end(), addr, [](std::uint32_t a, const UnitSpan& u) { return a < u.base; });
  if (it == s.begin() || addr >= (it - 1)->end) return -1;
  return static_cast<int>((it - 1)->index);
}

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

}  // namespace

AccessLog::AccessLog(std::ostream& out, const std::vector<unsigned>& units, TimeWindow window, std::uint64_t max_bytes)
    : out_(out), window_(window), max_bytes_(max_bytes) {
  for (unsigned u : units) selected_ |= 1U << u;
  static const char kHeader[] = "# t_ns register access value [changed bits] where\n";
  out_ << kHeader;
  bytes_ = sizeof kHeader - 1;
}

std::string AccessLog::register_name(std::uint32_t addr) {
  const int unit = unit_of(addr);
  if (unit < 0) return {};
  const AccessUnit& u = kAccessUnits[unit];
  if (const KnownRegister* r = known_register(addr)) {
    std::string name = std::string(u.name) + "." + std::string(r->name);
    if (r->addr != addr) name += "+" + std::to_string(addr - r->addr);
    return name;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "+0x%X", addr - u.base);
  return std::string(u.name) + buf;
}

void AccessLog::on_register_access(const RegisterAccess& a) {
  if (cut_ || !window_.contains(a.t)) return;
  const int unit = unit_of(a.addr);
  if (unit < 0 || !(selected_ >> unit & 1)) return;
  auto it = names_.find(a.addr);
  if (it == names_.end()) it = names_.emplace(a.addr, register_name(a.addr)).first;
  char buf[96];
  const int digits = static_cast<int>(a.size * 2);
  int n = std::snprintf(buf, sizeof buf, "%llu %s %c%u 0x%0*X", static_cast<unsigned long long>(ticks_to_ns(a.t)),
                        it->second.c_str(), a.write ? 'W' : 'R', a.size * 8, digits, a.value);
  std::string line(buf, static_cast<std::size_t>(std::max(n, 0)));
  if (a.write) {
    // The bits of the lanes written.
    const unsigned shift = (a.addr & 3) * 8;
    const std::uint32_t lanes = a.size >= 4 ? 0xFFFFFFFFU : (1U << (8 * a.size)) - 1;
    n = std::snprintf(buf, sizeof buf, " changed 0x%0*X", digits, ((a.before ^ a.after) >> shift) & lanes);
    line.append(buf, static_cast<std::size_t>(std::max(n, 0)));
  }
  if (site_) {
    const std::string where = site_(a);
    if (!where.empty()) line += " " + where;
  }
  line += "\n";
  out_ << line;
  bytes_ += line.size();
  ++lines_;
  if (max_bytes_ && bytes_ >= max_bytes_) {
    cut_ = true;
    cut_at_ = a.t;
  }
}

std::string host_accessor_caller(const void* caller) {
  static std::unordered_map<const void*, std::string> names;  // demangled, "" for none
  const auto name_of = [](const void* pc) -> const std::string& {
    auto it = names.find(pc);
    if (it != names.end()) return it->second;
    Dl_info info{};
    std::string name;
    if (::dladdr(pc, &info) && info.dli_sname) name = demangled(info.dli_sname);
    return names.emplace(pc, std::move(name)).first->second;
  };
  // A return address lies after its call: one byte back is inside it.
  const auto before = [](const void* pc) { return static_cast<const char*>(pc) - 1; };
  // The accessor and the bus behind it, as far as they were not inlined.
  const auto is_accessor = [](const std::string& n) {
    return n.starts_with("chip::read") || n.starts_with("chip::write") || n.starts_with("vboard::bus_");
  };
  if (const std::string& name = name_of(before(caller)); !is_accessor(name)) return name;
  // They made calls of their own: the firmware's frame is the first after
  // them (later frames may be those of an access an interrupt came in at).
  void* frames[32];
  const int n = ::backtrace(frames, 32);
  int i = 1;
  while (i < n && !is_accessor(name_of(before(frames[i])))) ++i;
  while (i < n && is_accessor(name_of(before(frames[i])))) ++i;
  return i < n ? name_of(before(frames[i])) : std::string();
}

}  // namespace vboard
