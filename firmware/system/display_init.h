// A display controller's bring-up as data, the same for every family: each
// step is a command byte, its parameter bytes and a wait after them. How a
// command and a parameter go on the wire is the family's link (own frames
// on SPI2, bit-banged bytes with RS high, or every byte as a command on the
// OLEDs); the order and the waits are the table's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace display {

inline constexpr std::size_t kMaxInitParams = 16;

struct InitStep {
  std::uint8_t command;
  std::uint8_t count;  // parameter bytes used
  std::array<std::uint8_t, kMaxInitParams> params;
  std::uint16_t wait_ms;  // after the last parameter; 0: none
};

// For a static_assert beside each table: every count within the array and
// no parameter byte written past the count (a miscounted step would send a
// byte short or long, which the controller takes for the next command).
template <std::size_t N>
constexpr bool well_formed(const InitStep (&steps)[N]) {
  for (const InitStep& s : steps) {
    if (s.count > kMaxInitParams) return false;
    for (std::size_t i = s.count; i < kMaxInitParams; ++i)
      if (s.params[i] != 0) return false;
  }
  return true;
}

// Bytes the table puts on the wire: each command and its parameters.
template <std::size_t N>
constexpr std::size_t wire_bytes(const InitStep (&steps)[N]) {
  std::size_t n = 0;
  for (const InitStep& s : steps) n += 1u + s.count;
  return n;
}

// Plays the table through the family's link: command(byte), parameter(byte), wait(ms).
template <typename Command, typename Parameter, typename Wait>
void play(const InitStep* steps, std::size_t count, Command command, Parameter parameter, Wait wait) {
  for (std::size_t s = 0; s < count; ++s) {
    const InitStep& step = steps[s];
    command(step.command);
    for (std::size_t i = 0; i < step.count; ++i) parameter(step.params[i]);
    if (step.wait_ms != 0) wait(step.wait_ms);
  }
}

}  // namespace display
