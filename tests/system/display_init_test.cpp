// The init-step table all display families share: the compile-time check
// that guards each table, and the order in which the player hands on
// commands, parameters and waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display_init.h"

namespace {

using display::InitStep;

constexpr InitStep kGood[] = {
    {0x11, 0, {}, 120},
    {0x3A, 1, {0x05}, 0},
    {0xE0, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0},
};
constexpr InitStep kCountTooLarge[] = {{0x3A, 17, {0x05}, 0}};
constexpr InitStep kByteBeyondCount[] = {{0x81, 1, {0xCF, 0x3F}, 0}};  // a parameter the count leaves unsent
static_assert(display::well_formed(kGood));
static_assert(!display::well_formed(kCountTooLarge));
static_assert(!display::well_formed(kByteBeyondCount));
static_assert(display::wire_bytes(kGood) == 1 + 2 + 17);

TEST(DisplayInit, PlaysCommandThenItsParametersThenTheWait) {
  std::vector<std::string> seen;
  const auto hex = [](unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "%02x", v);
    return std::string(t);
  };
  display::play(
      kGood, 2, [&](std::uint8_t c) { seen.push_back("C " + hex(c)); },
      [&](std::uint8_t p) { seen.push_back("D " + hex(p)); },
      [&](std::uint16_t ms) { seen.push_back("W " + std::to_string(ms)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"C 11", "W 120", "C 3a", "D 05"}));
}

}  // namespace
