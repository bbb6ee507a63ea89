// The units an access log can watch and their registers' names, from the
// chip's register list (registers/regs.h): what the firmware calls them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "registers/regs.h"

namespace vboard {

struct AccessUnit {
  std::string_view name;
  std::uint32_t base;
};

// Built from the chip's lists with the peripheral units first and the core units after them. A
// unit's position here is its index in parse_access_units and its bit in AccessLog's 32-bit
// selection, so the table may not grow past 32 entries.
inline constexpr AccessUnit kAccessUnits[] = {
#define VBOARD_ACCESS_UNIT(unit, address) {#unit, address},
    CHIP_PERIPHERAL_UNITS(VBOARD_ACCESS_UNIT) CHIP_CORE_UNITS(VBOARD_ACCESS_UNIT)
#undef VBOARD_ACCESS_UNIT
};

struct AccessRegister {
  std::uint32_t addr;
  std::string_view unit, name;
};

inline constexpr AccessRegister kAccessRegisters[] = {
#define VBOARD_ACCESS_REGISTER(unit, name, off) {chip::reg::BASE_##unit + (off), #unit, #name},
    CHIP_PERIPHERAL_REGISTERS(VBOARD_ACCESS_REGISTER) CHIP_CORE_REGISTERS(VBOARD_ACCESS_REGISTER)
#undef VBOARD_ACCESS_REGISTER
};

// "SPI2,GPIOB" (any case) or "all": indexes into kAccessUnits, or an error text.
inline std::string parse_access_units(const std::string& text, std::vector<unsigned>& out) {
  // Folds only ASCII letters, so the result does not depend on the locale: 'g' (103) minus 32 is
  // 'G' (71).
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
  };
  // After an error return, out may still hold the units that came before the bad item.
  out.clear();
  if (same(text, "all")) {
    for (unsigned i = 0; i < std::size(kAccessUnits); ++i) out.push_back(i);
    return {};
  }
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    const auto it = std::find_if(std::begin(kAccessUnits), std::end(kAccessUnits),
                                 [&](const AccessUnit& u) { return same(u.name, item); });
    // Items are not trimmed, so "SPI2, GPIOB" fails on ' GPIOB', and "SPI2,,GPIOB" fails on the
    // empty item.
    if (it == std::end(kAccessUnits)) {
      std::string names;
      for (const AccessUnit& u : kAccessUnits) names += (names.empty() ? "" : " ") + std::string(u.name);
      return "unknown unit '" + item + "' (all, or of: " + names + ")";
    }
    const auto index = static_cast<unsigned>(it - std::begin(kAccessUnits));
    if (std::find(out.begin(), out.end(), index) == out.end()) out.push_back(index);
  }
  // getline yields no empty item after a trailing comma, so "SPI2," is caught by its last
  // character. An empty text leaves out empty, and the test stops before back() is called on it.
  if (out.empty() || text.back() == ',') return "no unit given";
  return {};
}

}  // namespace vboard
