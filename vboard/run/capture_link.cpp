#include "capture_link.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace vboard {
namespace {

struct SignalInfo {
  const char* name;             // for --channels and messages
  const char* what;             // what it is on the module
  std::vector<const char*> aliases;  // more names for it in --channels
  std::vector<const char*> probe_names;  // channel names taken by default
  std::uint8_t pin;             // port B pin on the module's connector
  bool required;
};

// Bit-banged links and SPI2 share the connector: PB14 is the reset line of
// the one and MISO of the other. Our own VCDs name the channels by pin.
const SignalInfo& info(Signal s) {
  static const SignalInfo kInfo[kSignalCount] = {
      {"clock", "clock", {"sck", "scl", "sclk", "clk"}, {"SCK", "SCLK", "CLK", "SCL", "PB13"}, 13, true},
      {"data", "data (MOSI)", {"mosi", "sda", "din", "sdi"}, {"MOSI", "SDA", "DIN", "SDI", "PB15"}, 15, true},
      {"cs", "chip select", {"select", "csx", "ncs"}, {"CS", "CSX", "NCS", "CS#", "SS", "PB12"}, 12, true},
      {"dc", "data/command", {"rs", "a0", "dcx"}, {"DC", "RS", "A0", "D/C", "DCX", "PB1"}, 1, true},
      {"reset", "reset", {"res", "rst", "resx"}, {"RES", "RST", "RESET", "RESX", "PB14"}, 14, false},
      {"miso", "MISO", {"sdo", "dout"}, {"MISO", "SDO", "DOUT", "PB14"}, 14, false},
      {"backlight", "backlight", {"bl", "blk", "led"}, {"BL", "BLK", "LED", "PB0"}, 0, false},
  };
  return kInfo[static_cast<int>(s)];
}

// Which signals a link of this kind has.
bool has_signal(Signal s, LinkKind kind) {
  if (s == Signal::Reset) return kind == LinkKind::BitBanged;
  if (s == Signal::Miso) return kind == LinkKind::Spi2;
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<Signal> signal_named(const std::string& text) {
  const std::string name = lower(text);
  for (int i = 0; i < kSignalCount; ++i) {
    const auto s = static_cast<Signal>(i);
    const SignalInfo& si = info(s);
    bool match = name == si.name;
    for (const char* a : si.aliases) match = match || name == a;
    if (match) return s;
  }
  return std::nullopt;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The channel of that name: the exact spelling first, then in any case.
int channel_named(const std::vector<std::string>& names, std::string_view wanted) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int>(i);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (same_letters(names[i], wanted)) return static_cast<int>(i);
  return -1;
}

std::string list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names)
    if (!n.empty()) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::string channel_help() {
  std::string out;
  for (int i = 0; i < kSignalCount; ++i) {
    const SignalInfo& si = info(static_cast<Signal>(i));
    out += (out.empty() ? "" : ", ") + std::string(si.name);
  }
  return out;
}

std::string ChannelMap::describe(const std::vector<std::string>& names) const {
  std::string out;
  for (int i = 0; i < kSignalCount; ++i) {
    if (channel[static_cast<std::size_t>(i)] < 0) continue;
    out += (out.empty() ? "" : " ") + std::string(info(static_cast<Signal>(i)).name) + "=" +
           names[static_cast<std::size_t>(channel[static_cast<std::size_t>(i)])];
    if (i == static_cast<int>(Signal::Select) && select_active_high) out += " (active high)";
  }
  return out;
}

std::optional<ChannelMap> map_channels(const std::vector<std::string>& names, const std::string& overrides,
                                       LinkKind kind, std::string& error) {
  ChannelMap map;
  std::array<bool, kSignalCount> given{};
  std::stringstream ss(overrides);
  std::string item;
  while (!overrides.empty() && std::getline(ss, item, ',')) {
    const auto eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
      error = "--channels: '" + item + "' is not SIGNAL=NAME (signals: " + channel_help() + ")";
      return std::nullopt;
    }
    const auto s = signal_named(item.substr(0, eq));
    if (!s || !has_signal(*s, kind)) {
      error = "--channels: no signal '" + item.substr(0, eq) + "' on this module's link (signals: " + channel_help() +
              ")";
      return std::nullopt;
    }
    const int ch = channel_named(names, item.substr(eq + 1));
    if (ch < 0) {
      error = "--channels: the capture has no channel '" + item.substr(eq + 1) + "' (it has " + list(names) + ")";
      return std::nullopt;
    }
    if (given[static_cast<std::size_t>(*s)]) {
      error = "--channels: " + item.substr(0, eq) + " given twice";
      return std::nullopt;
    }
    given[static_cast<std::size_t>(*s)] = true;
    map.channel[static_cast<std::size_t>(*s)] = ch;
  }
  for (int i = 0; i < kSignalCount; ++i) {
    const auto s = static_cast<Signal>(i);
    if (given[static_cast<std::size_t>(i)] || !has_signal(s, kind)) continue;
    const SignalInfo& si = info(s);
    for (const char* probe : si.probe_names) {
      const int ch = channel_named(names, probe);
      // A channel given to another signal is not taken again by its name.
      if (ch >= 0 && std::find(map.channel.begin(), map.channel.end(), ch) == map.channel.end()) {
        map.channel[static_cast<std::size_t>(i)] = ch;
        break;
      }
    }
    if (map.channel[static_cast<std::size_t>(i)] < 0 && si.required) {
      std::string usual;
      for (const char* p : si.probe_names) usual += (usual.empty() ? "" : ", ") + std::string(p);
      error = "the capture has no channel for the " + std::string(si.what) + " (none named " + usual +
              "; it has " + list(names) + "): name it with --channels " + si.name + "=NAME";
      return std::nullopt;
    }
  }
  return map;
}

CapturedWire::CapturedWire(Board& board) : board_(board) {}

bool CapturedWire::pin_level(Pin p) const { return levels_[static_cast<std::size_t>(p.port)] & p.mask(); }

void CapturedWire::observe_port(Port port, PortObserver* observer) {
  observers_[static_cast<std::size_t>(port)].push_back(observer);
}

void CapturedWire::set_port(Port port, std::uint16_t levels) {
  std::uint16_t& now = levels_[static_cast<std::size_t>(port)];
  if (now == levels) return;
  const std::uint16_t before = now;
  now = levels;
  for (PortObserver* o : observers_[static_cast<std::size_t>(port)]) o->on_port_change(port, before, levels, board_.now());
}

Ticks sample_ticks(std::uint64_t sample, std::uint64_t rate) {
  return static_cast<Ticks>(static_cast<unsigned __int128>(sample) * kTicksPerSecond / rate);
}

std::vector<int> watched_channels(const ChannelMap& map) {
  std::vector<int> out;
  for (int ch : map.channel)
    if (ch >= 0 && std::find(out.begin(), out.end(), ch) == out.end()) out.push_back(ch);
  return out;
}

namespace {

int watch_bit(const ChannelMap& map, Signal s) {
  const int ch = map.of(s);
  if (ch < 0) return -1;
  const std::vector<int> w = watched_channels(map);
  return static_cast<int>(std::find(w.begin(), w.end(), ch) - w.begin());
}

// Looks for the first edge, and at the first clock edges for the select's sense.
class Checker final : public capture::ChangeSink {
 public:
  explicit Checker(const ChannelMap& map)
      : clock_(watch_bit(map, Signal::Clock)), select_(watch_bit(map, Signal::Select)) {}
  void rate(std::uint64_t r) override { rate_ = r; }
  bool levels(std::uint64_t, std::uint64_t levels) override {
    edge_ = edge_ || seen_;  // every call after the first sample's is an edge
    const bool clk = (levels >> clock_) & 1, cs = (levels >> select_) & 1;
    if (seen_ && clk && !prev_clock_) ++(cs ? rises_high_ : rises_low_);
    if (seen_ && cs != prev_select_) ++(clk ? selects_clock_high_ : selects_clock_low_);
    prev_clock_ = clk;
    prev_select_ = cs;
    seen_ = true;
    // Enough edges to tell the select's sense (SPI2's select has two senses).
    return !(edge_ && rises_high_ + rises_low_ >= 256 && selects_clock_high_ + selects_clock_low_ >= 16);
  }
  std::uint64_t rate_ = 0;
  bool edge_ = false;
  std::uint64_t rises_high_ = 0, rises_low_ = 0, selects_clock_high_ = 0, selects_clock_low_ = 0;

 private:
  int clock_, select_;
  bool seen_ = false, prev_clock_ = false, prev_select_ = false;
};

}  // namespace

CaptureCheck check_capture(const capture::CaptureReader& reader, const ChannelMap& map, LinkKind kind) {
  return check_changes(
      [&reader](const std::vector<int>& watch, capture::ChangeSink& sink) { return reader.stream(watch, sink); }, map,
      kind, reader.path());
}

CaptureCheck check_changes(const ChangeStream& stream, const ChannelMap& map, LinkKind kind, const std::string& name) {
  Checker checker(map);
  const capture::StreamEnd end = stream(watched_channels(map), checker);
  if (end.rate == 0 && checker.rate_ == 0) throw capture::CaptureError(name + ": the capture has no samples");
  if (!checker.edge_)
    throw capture::CaptureError(name + ": no edge on any of the link's channels in " + std::to_string(end.samples) +
                                " samples");
  CaptureCheck c;
  c.rate = checker.rate_;
  // Most clock edges while the line is high: the line selects when high.
  c.select_active_high = kind == LinkKind::BitBanged && checker.rises_high_ > checker.rises_low_;
  c.clock_idles_high = checker.selects_clock_high_ > checker.selects_clock_low_;
  return c;
}

LinkPlayer::LinkPlayer(Board& board, CapturedWire& wire, const ChannelMap& map, LinkKind kind, bool clock_idles_high)
    : board_(board), wire_(wire), kind_(kind), invert_select_(map.select_active_high), idle_high_(clock_idles_high) {
  const std::vector<int> w = watched_channels(map);
  pin_of_.assign(w.size(), -1);
  for (int i = 0; i < kSignalCount; ++i) {
    const auto s = static_cast<Signal>(i);
    if (!has_signal(s, kind)) continue;
    const int bit = watch_bit(map, s);
    const int pin = info(s).pin;
    if (bit >= 0) pin_of_[static_cast<std::size_t>(bit)] = pin;
    // Without a probe on it, reset is released, MISO idles high and the backlight is on.
    else if (s == Signal::Reset || s == Signal::Miso || s == Signal::Backlight)
      fixed_high_ = static_cast<std::uint16_t>(fixed_high_ | (1U << pin));
  }
}

std::uint16_t LinkPlayer::port_levels(std::uint64_t levels) const {
  std::uint16_t out = fixed_high_;
  for (std::size_t k = 0; k < pin_of_.size(); ++k)
    if (pin_of_[k] >= 0 && ((levels >> k) & 1)) out = static_cast<std::uint16_t>(out | (1U << pin_of_[k]));
  if (invert_select_) out ^= 1U << 12;
  return out;
}

namespace {
constexpr std::uint16_t kClockMask = 1U << 13, kMosiMask = 1U << 15, kMisoMask = 1U << 14, kSelectMask = 1U << 12,
                        kResetMask = 1U << 14;
}  // namespace

bool LinkPlayer::levels(std::uint64_t sample, std::uint64_t levels) {
  std::uint16_t next = port_levels(levels);
  if (!started_) {
    started_ = true;
    // Select active at the first sample (low; for SPI2 low is the panel and
    // high the ROM, so any level is inside a transfer): wait for its first edge.
    hold_select_ = kind_ == LinkKind::Spi2 || !(next & kSelectMask);
    began_inside_ = kind_ == LinkKind::BitBanged && !(next & kSelectMask);
  }
  const Ticks t = sample_ticks(sample, rate_);
  try {
    if (t > board_.now()) board_.idle(t - board_.now());
  } catch (const PowerOff&) {
    stopped_ = true;  // the run's wall-time limit
    return false;
  }
  const std::uint16_t raw = next;
  if (hold_select_) {
    if (((raw ^ levels_) & kSelectMask) && sample > 0 && (kind_ == LinkKind::Spi2 || (raw & kSelectMask))) {
      hold_select_ = false;
      held_until_ = t;
    } else if (kind_ == LinkKind::BitBanged) {
      next |= kSelectMask;  // shown deselected until the transfer the capture cut into is over
      if ((raw ^ levels_) & raw & kClockMask) ++held_clock_edges_;
    }
  }
  const std::uint16_t before = levels_;
  // A clock edge and the select's release in one sample: the capture cannot
  // tell their order, and the clock edge came while the line was still
  // low at the sample before, so it is taken first.
  if (edges_ > 0 && ((before ^ raw) & kClockMask) && ((before ^ raw) & kSelectMask) && (raw & kSelectMask) &&
      !hold_select_) {
    const std::uint16_t first = static_cast<std::uint16_t>((raw & ~kSelectMask) | (before & kSelectMask));
    step(before, first, static_cast<std::uint16_t>((next & ~kSelectMask) | (before & kSelectMask)), t);
    step(first, raw, next, t);
  } else {
    step(before, raw, next, t);
  }
  return true;
}

void LinkPlayer::step(std::uint16_t before, std::uint16_t raw, std::uint16_t next, Ticks t) {
  levels_ = raw;
  ++edges_;
  // Bits of a byte, for the remark about the end and for SPI2's bytes.
  const std::uint16_t changed = static_cast<std::uint16_t>(before ^ raw);
  if (changed & kSelectMask) bits_ = 0;
  if (kind_ == LinkKind::BitBanged) {
    if ((changed & kResetMask) && !(raw & kResetMask)) bits_ = 0;
    if (!hold_select_ && (changed & kClockMask) && (raw & kClockMask) && !(raw & kSelectMask)) {
      bits_ = (bits_ + 1) % 8;
      last_bit_ = t;
    }
    wire_.set_port(Port::B, next);
  } else {
    wire_.set_port(Port::B, next);
    if (!hold_select_) spi_edge(before, raw);
  }
}

// SPI2 as the panel and the ROM see it: a bit on each rising clock edge,
// most significant first; the 8th completes a byte.
void LinkPlayer::spi_edge(std::uint16_t before, std::uint16_t after) {
  if ((before ^ after) & kSelectMask) fell_ = false;
  if (!((before ^ after) & kClockMask)) return;
  if (!(after & kClockMask)) {
    fell_ = true;
    return;
  }
  if (idle_high_ && !fell_) return;
  fell_ = false;
  mosi_ = static_cast<std::uint8_t>((mosi_ << 1) | ((after & kMosiMask) ? 1 : 0));
  miso_ = static_cast<std::uint8_t>((miso_ << 1) | ((after & kMisoMask) ? 1 : 0));
  last_bit_ = board_.now();
  if (++bits_ < 8) return;
  bits_ = 0;
  ++spi_bytes_;
  last_miso_ = miso_;
  if (SpiDevice* dev = wire_.spi_device()) {
    std::uint8_t answer = 0xFF;
    dev->spi_exchange(mosi_, answer, board_.now());
  }
}

void LinkPlayer::finish(std::uint64_t samples) {
  if (stopped_ || rate_ == 0 || samples == 0) return;
  const Ticks end = sample_ticks(samples - 1, rate_);
  try {
    if (end > board_.now()) board_.idle(end - board_.now());
  } catch (const PowerOff&) {
    stopped_ = true;
  }
}

std::vector<std::string> LinkPlayer::remarks() const {
  std::vector<std::string> out;
  char line[240];
  if (began_inside_ && held_clock_edges_ > 0) {
    if (hold_select_)
      std::snprintf(line, sizeof line, "the capture starts inside a transfer and chip select never rises: nothing decoded");
    else
      std::snprintf(line, sizeof line,
                    "the capture starts inside a transfer: its traffic up to chip select rising at %.3f ms is not "
                    "decoded",
                    static_cast<double>(held_until_) / static_cast<double>(kTicksPerMs));
    out.push_back(line);
  }
  if (bits_ != 0) {
    std::snprintf(line, sizeof line, "the capture ends %u bits into a byte (last bit at %.6f ms): those bits are not decoded",
                  bits_, static_cast<double>(last_bit_) / static_cast<double>(kTicksPerMs));
    out.push_back(line);
  }
  return out;
}

}  // namespace vboard
