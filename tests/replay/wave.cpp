/*
 * Loads a VCD into a Wave, makes altered copies of it and writes a Wave back as a VCD. Signals are
 * known by their index into names and initial, and the level at a given moment comes from
 * replaying changes over initial, so the order of changes matters throughout. The deriving
 * functions leave their input alone and return a new Wave; those that append out of time order
 * sort it before returning. LinkWriter instead adds changes to the caller's Wave as its own time
 * moves on.
 */
#include "wave.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace replay_test {

int Wave::signal(const std::string& name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  throw std::runtime_error("no signal " + name);
}

// The index stays valid for the wave's life here, as names and initial grow together and nothing
// removes an entry.
int Wave::add_signal(const std::string& name, bool level) {
  names.push_back(name);
  initial.push_back(level);
  return static_cast<int>(names.size() - 1);
}

void Wave::sort() {
  // Stable, because changes at the same time take effect in list order: the last one decides the
  // level.
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.t < b.t; });
}

// Timestamps are stored as they stand and $timescale is not read, so the file has to count in
// single nanoseconds for t to be in ns.
Wave read_vcd(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Wave w;
  std::map<std::string, int, std::less<>> ids;  // looked up by the line's rest, not a copy of it
  std::string line;
  std::uint64_t t = 0;
  bool dumping = false;
  while (std::getline(in, line)) {
    if (line.rfind("$var", 0) == 0) {
      std::istringstream ss(line);
      std::string var, type, width, id, name;
      ss >> var >> type >> width >> id >> name;
      // Low until $dumpvars says otherwise. If two $var lines share an id, value lines go to the
      // later one.
      ids[id] = w.add_signal(name, false);
    } else if (line.rfind("$dumpvars", 0) == 0) {
      dumping = true;
    } else if (line == "$end") {
      dumping = false;
    } else if (!line.empty() && line[0] == '#') {
      t = std::strtoull(line.c_str() + 1, nullptr, 10);
      // A closing timestamp with no change after it still extends the capture.
      w.end = std::max(w.end, t);
    } else if (!line.empty() && (line[0] == '0' || line[0] == '1')) {
      const auto it = ids.find(std::string_view(line).substr(1));
      if (it == ids.end()) continue;
      // Dumped values become the starting levels, not changes at time 0.
      if (dumping) w.initial[static_cast<std::size_t>(it->second)] = line[0] == '1';
      else w.set(t, it->second, line[0] == '1');
    }
  }
  return w;
}

void write_vcd(const Wave& w, const std::string& path, unsigned timescale_ns, const std::string& scope) {
  std::ofstream out(path);
  const char* unit = timescale_ns >= 1000 ? "us" : "ns";
  const unsigned n = timescale_ns >= 1000 ? timescale_ns / 1000 : timescale_ns;
  out << "$timescale " << n << " " << unit << " $end\n$scope module " << scope << " $end\n";
  // Identifiers of letters only, one or two: 52 x 53 signals.
  const auto id = [](std::size_t i) {
    const auto letter = [](std::size_t k) { return static_cast<char>(k < 26 ? 'a' + k : 'A' + (k - 26)); };
    // Index 51 gives "Z", 52 gives "aa" and 53 "ab"; the last one, 2755, gives "ZZ".
    return i < 52 ? std::string(1, letter(i)) : std::string{letter(i / 52 - 1), letter(i % 52)};
  };
  for (std::size_t i = 0; i < w.names.size(); ++i) out << "$var wire 1 " << id(i) << " " << w.names[i] << " $end\n";
  out << "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (std::size_t i = 0; i < w.names.size(); ++i) out << (w.initial[i] ? '1' : '0') << id(i) << "\n";
  out << "$end\n";
  std::uint64_t last = 0;
  std::vector<bool> level = w.initial;
  for (const auto& c : w.changes) {
    // A change that repeats the current level is not written.
    if (level[static_cast<std::size_t>(c.signal)] == c.level) continue;
    level[static_cast<std::size_t>(c.signal)] = c.level;
    // At 100 ns per step, 1234 ns becomes 12. Changes that round to the same step share one
    // timestamp and keep their order.
    const std::uint64_t t = c.t / timescale_ns;
    if (t != last) out << "#" << t << "\n";
    last = t;
    out << (c.level ? '1' : '0') << id(static_cast<std::size_t>(c.signal)) << "\n";
  }
  if (w.end / timescale_ns > last) out << "#" << w.end / timescale_ns << "\n";
}

namespace {
// Walks the changes with the levels after each one.
template <typename F>
void walk(const Wave& w, F f) {
  std::vector<bool> level = w.initial;
  for (std::size_t i = 0; i < w.changes.size(); ++i) {
    const auto& c = w.changes[i];
    const bool before = level[static_cast<std::size_t>(c.signal)];
    // Updated before the call, so f sees the levels with this change already in; before holds the
    // signal's old level.
    level[static_cast<std::size_t>(c.signal)] = c.level;
    f(i, c, before, level);
  }
}
}  // namespace

std::vector<std::uint64_t> sampling_edges(const Wave& w, const LinkNames& pins) {
  const int clk = w.signal(pins.clock), cs = w.signal(pins.select);
  std::vector<std::uint64_t> edges;
  walk(w, [&](std::size_t, const Wave::Change& c, bool before, const std::vector<bool>& level) {
    // Asking for a low level before keeps a repeated high from counting as an edge. A select
    // change at the same time counts only if it stands earlier in the list.
    if (c.signal == clk && c.level && !before && level[static_cast<std::size_t>(cs)] == pins.select_high)
      edges.push_back(c.t);
  });
  return edges;
}

Wave flip_bit(const Wave& w, std::size_t byte, int bit, const LinkNames& pins) {
  // Byte 2, bit 5 is edge 2 * 8 + 2 = 18; at() throws if the capture has fewer edges.
  const std::uint64_t t = sampling_edges(w, pins).at(byte * 8 + static_cast<std::size_t>(7 - bit));
  const int data = w.signal(pins.data);
  bool v = w.initial[static_cast<std::size_t>(data)];
  for (const auto& c : w.changes)
    if (c.signal == data && c.t <= t) v = c.level;
  Wave out = w;
  // The other level around the sampling edge only: 30 ns each side.
  out.set(t - 30, data, !v);
  out.set(t + 30, data, v);
  // Both changes were appended at the end, and later functions need them in time order.
  out.sort();
  return out;
}

Wave drop_byte(const Wave& w, std::size_t byte, const LinkNames& pins) {
  const std::uint64_t t = sampling_edges(w, pins).at(byte * 8);
  const int cs = w.signal(pins.select);
  // The select period around that edge stays high.
  std::size_t fall = 0, rise = w.changes.size();
  for (std::size_t i = 0; i < w.changes.size(); ++i) {
    const auto& c = w.changes[i];
    if (c.signal != cs) continue;
    // Keeps the last fall up to the edge; the loop then stops at the first rise after it. Other
    // bytes sent in the same select period are therefore dropped too, while their clock and data
    // changes stay.
    if (!c.level && c.t <= t) fall = i;
    if (c.level && c.t > t) {
      rise = i;
      break;
    }
  }
  Wave out = w;
  // The later index goes first, as erasing fall would shift rise.
  out.changes.erase(out.changes.begin() + static_cast<std::ptrdiff_t>(rise));
  out.changes.erase(out.changes.begin() + static_cast<std::ptrdiff_t>(fall));
  return out;
}

Wave clock_idles_low(const Wave& w, const LinkNames& pins) {
  const int clk = w.signal(pins.clock), cs = w.signal(pins.select);
  Wave out = w;
  out.changes.clear();
  // Low from the select's release until the first falling edge of the
  // next transfer (the clock was high there in mode 3): from then on the
  // edges inside a transfer are the same in both modes.
  bool idle = w.initial[static_cast<std::size_t>(cs)];
  bool now = w.initial[static_cast<std::size_t>(clk)] && !idle;
  out.initial[static_cast<std::size_t>(clk)] = now;
  walk(w, [&](std::size_t, const Wave::Change& c, bool, const std::vector<bool>& level) {
    if (c.signal == cs && c.level) idle = true;
    // The fall itself yields no change, since the clock already shows low; the next rise is the
    // first one written.
    if (c.signal == clk && !c.level && !level[static_cast<std::size_t>(cs)]) idle = false;
    if (c.signal != clk) out.changes.push_back(c);
    const bool shown = level[static_cast<std::size_t>(clk)] && !idle;
    // Written only when the shown level differs, so a select release with the clock high adds a
    // fall at that same time.
    if (shown != now) {
      now = shown;
      out.set(c.t, clk, now);
    }
  });
  return out;
}

Wave spi_clock_idles_low(const Wave& w, const std::string& clock) {
  const int clk = w.signal(clock);
  Wave out = w;
  out.changes.clear();
  out.initial[static_cast<std::size_t>(clk)] = false;
  bool idle = true, fallen = false;
  unsigned rises = 0;
  for (const auto& c : w.changes) {
    if (c.signal != clk) {
      out.changes.push_back(c);
      continue;
    }
    if (!c.level) {
      fallen = true;
      if (idle) {
        idle = false;  // the first bit's fall: the clock is low already
        continue;
      }
      out.changes.push_back(c);
    } else if (fallen && !idle) {
      out.changes.push_back(c);
      // Counts the rises written, so the 8th, 16th and so on end a byte.
      if (++rises % 8 == 0) {
        out.set(c.t + 5, clk, false);
        idle = true;
      }
    }
  }
  // The added falls lie 5 ns ahead of the change being handled, so changes of other signals may
  // have been appended after them with earlier times.
  out.sort();
  return out;
}

Wave select_held(const Wave& w, const LinkNames& pins) {
  const int cs = w.signal(pins.select);
  Wave out = w;
  out.changes.clear();
  bool fallen = false;
  for (const auto& c : w.changes) {
    if (c.signal == cs) {
      if (fallen) continue;
      // Select changes up to and including the first fall are kept, and later ones dropped.
      fallen = !c.level;
    }
    out.changes.push_back(c);
  }
  return out;
}

Wave select_inverted(const Wave& w, const LinkNames& pins) {
  const int cs = w.signal(pins.select);
  Wave out = w;
  // The starting level flips with the changes; sampling_edges finds the same edges again once
  // select_high is flipped as well.
  out.initial[static_cast<std::size_t>(cs)] = !out.initial[static_cast<std::size_t>(cs)];
  for (auto& c : out.changes)
    if (c.signal == cs) c.level = !c.level;
  return out;
}

Wave cut_at(const Wave& w, std::uint64_t t) {
  Wave out = w;
  // A change exactly at t stays.
  out.changes.erase(std::remove_if(out.changes.begin(), out.changes.end(), [t](const auto& c) { return c.t > t; }),
                    out.changes.end());
  out.end = t;
  return out;
}

Wave start_at(const Wave& w, std::uint64_t t) {
  Wave out = w;
  out.changes.clear();
  walk(w, [&](std::size_t, const Wave::Change& c, bool, const std::vector<bool>& level) {
    // Changes up to t fold into the starting levels. With t = 500, a change at 700 lands at 200.
    if (c.t <= t) out.initial = level;
    else out.set(c.t - t, c.signal, c.level);
  });
  // Times are unsigned, so t must not exceed w.end.
  out.end = w.end - t;
  return out;
}

// Keeps a reference to w, which must outlive the writer. at() throws if fewer than five names are
// given.
LinkWriter::LinkWriter(Wave& w, std::uint64_t low_ns, std::uint64_t high_ns, const std::vector<std::string>& names)
    : w_(w), low_(low_ns), high_(high_ns) {
  clk_ = w.add_signal(names.at(0), true);
  sda_ = w.add_signal(names.at(1), false);
  cs_ = w.add_signal(names.at(2), true);
  dc_ = w.add_signal(names.at(3), true);
  res_ = w.add_signal(names.at(4), true);
}

void LinkWriter::byte(std::uint8_t b, bool dc) {
  for (int i = 7; i >= 0; --i) {
    t_ += high_;
    w_.set(t_, clk_, false);
    // Data changes with the clock's fall and is stable for low_ before the rise that samples it.
    w_.set(t_, sda_, (b >> i) & 1);
    if (i == 7) w_.set(t_, dc_, dc);
    t_ += low_;
    w_.set(t_, clk_, true);
  }
  // Gives the last high its full width. A select release by command() or data() falls on this same
  // time, so they leave end alone.
  w_.end = t_ + high_;
}

void LinkWriter::command(std::uint8_t cmd, const std::vector<std::uint8_t>& params) {
  w_.set(t_ += high_, cs_, false);
  byte(cmd, false);
  for (std::uint8_t p : params) byte(p, true);
  w_.set(t_ += high_, cs_, true);
}

void LinkWriter::data(const std::vector<std::uint8_t>& bytes) {
  w_.set(t_ += high_, cs_, false);
  for (std::uint8_t b : bytes) byte(b, true);
  w_.set(t_ += high_, cs_, true);
}

void LinkWriter::reset_pulse(std::uint64_t low_ns) {
  w_.set(t_ += high_, res_, false);
  w_.set(t_ += low_ns, res_, true);
  w_.end = t_;
}

}  // namespace replay_test
