// Captures for the replay tests: the pin levels of a VCD as a list of
// changes, the derived captures made from it (a bit flipped, a byte
// dropped, the clock idling low, the select held or inverted, cut ends),
// and a writer for VCD files of other tools' style.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay_test {

struct Wave {
  struct Change {
    std::uint64_t t;  // ns
    int signal;
    bool level;
  };
  std::vector<std::string> names;
  std::vector<bool> initial;
  std::vector<Change> changes;  // in time order
  std::uint64_t end = 0;        // ns; the last sample's time

  int signal(const std::string& name) const;
  int add_signal(const std::string& name, bool level);
  void set(std::uint64_t t, int signal, bool level) { changes.push_back({t, signal, level}); }
  void sort();  // stable, by time
};

Wave read_vcd(const std::string& path);
// timescale_ns: 1, 10, 100 or 1000; times are rounded down to it.
void write_vcd(const Wave& wave, const std::string& path, unsigned timescale_ns = 1, const std::string& scope = "board");

// The link's pins in a wave made from our own VCD.
struct LinkNames {
  std::string clock = "PB13", data = "PB15", select = "PB12";
  bool select_high = false;  // the level that selects (the colour modules' font ROM: high)
};

// Rising clock edges while selected, counted from the start: byte n is
// edges 8n .. 8n+7 (the links here toggle the select only between bytes;
// on SPI2 the rise that brings the clock to its idle level is one too).
std::vector<std::uint64_t> sampling_edges(const Wave& w, const LinkNames& pins = {});

// The derived captures.
Wave flip_bit(const Wave& w, std::size_t byte, int bit, const LinkNames& pins = {});  // bit 7: the first sent
Wave drop_byte(const Wave& w, std::size_t byte, const LinkNames& pins = {});  // its select period left out
Wave clock_idles_low(const Wave& w, const LinkNames& pins = {});               // mode 0 instead of 3
// SPI2 in mode 0 instead of 3: the clock low between bytes (from 5 ns after
// every 8th rise to the next fall) and before the first bit.
Wave spi_clock_idles_low(const Wave& w, const std::string& clock = "PB13");
Wave select_held(const Wave& w, const LinkNames& pins = {});                   // low from its first fall on
Wave select_inverted(const Wave& w, const LinkNames& pins = {});
Wave cut_at(const Wave& w, std::uint64_t t);      // the capture ends at t
Wave start_at(const Wave& w, std::uint64_t t);    // the capture starts at t (times from there)

// Serial bytes on a bit-banged link as another firmware might send them:
// mode 3, MSB first, the select low over each command with its parameters.
class LinkWriter {
 public:
  // names: clock, data, select, data/command, reset.
  LinkWriter(Wave& w, std::uint64_t low_ns, std::uint64_t high_ns, const std::vector<std::string>& names);
  void command(std::uint8_t cmd, const std::vector<std::uint8_t>& params = {});
  void data(const std::vector<std::uint8_t>& bytes);
  void reset_pulse(std::uint64_t low_ns);
  void wait(std::uint64_t ns) { t_ += ns; }
  std::uint64_t now() const { return t_; }

 private:
  void byte(std::uint8_t b, bool dc);
  Wave& w_;
  std::uint64_t low_, high_, t_ = 1000;
  int clk_, sda_, cs_, dc_, res_;
};

}  // namespace replay_test
