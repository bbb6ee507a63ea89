// A capture's channels as the signals of a display module's link, and the
// capture played onto that link: the levels of each sample become the pin
// levels a module's decoders watch, on a wire of their own (no chip drives
// these pins), while the board's clock follows the capture's time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "vboard/board.h"
#include "vboard/virtual_board.h"

namespace vboard {

// What a module's link has: every link has the first four.
enum class Signal : int { Clock, Data, Select, DataCommand, Reset, Miso, Backlight };
inline constexpr int kSignalCount = 7;

// Which link the module drives: bit-banged (the controller samples the
// data on its clock's rising edge) or SPI2 (the colour panels: the same
// edge, with MISO, and the font ROM selected by the select line high).
enum class LinkKind { BitBanged, Spi2 };

struct ChannelMap {
  std::array<int, kSignalCount> channel;  // capture channel index, -1 none
  bool select_active_high = false;        // found from the clock edges (bit-banged links)
  ChannelMap() { channel.fill(-1); }
  int of(Signal s) const { return channel[static_cast<int>(s)]; }
  // "clock=SCK data=SDA ..." with the capture's names.
  std::string describe(const std::vector<std::string>& names) const;
};

// Maps the capture's channel names to the link's signals: `overrides` is
// --channels ("clock=D3,cs=D4", signal names as in usage) over the names a
// user gives a probe (SCK, SDA, CS, DC, RES, ...) or our own pin names.
// Returns nullopt and sets `error` for an unknown signal or channel, or a
// signal the link needs and no channel gives.
std::optional<ChannelMap> map_channels(const std::vector<std::string>& names, const std::string& overrides,
                                       LinkKind kind, std::string& error);

// The signals' names for --channels and the help text.
std::string channel_help();

// The module's pins: a wire that the capture's levels drive. Everything but
// the pins (time, diagnostics) is the board's.
class CapturedWire final : public BoardIo {
 public:
  explicit CapturedWire(Board& board);
  Ticks now() const override { return board_.now(); }
  bool pin_level(Pin p) const override;
  void drive_input(Pin, bool) override {}  // nothing on the board drives the module's pins
  void observe_port(Port port, PortObserver* observer) override;
  void attach_spi2(SpiDevice* device) override { spi_ = device; }
  void diagnostic(std::string_view kind, std::string_view detail) override { board_.diagnostic(kind, detail); }

  // New levels of a port at the board's time: the observers see one change.
  void set_port(Port port, std::uint16_t levels);
  SpiDevice* spi_device() const { return spi_; }

 private:
  Board& board_;
  std::array<std::uint16_t, kPortCount> levels_{};
  std::array<std::vector<PortObserver*>, kPortCount> observers_;
  SpiDevice* spi_ = nullptr;
};

// Capture sample number to board ticks at `rate` samples per second.
Ticks sample_ticks(std::uint64_t sample, std::uint64_t rate);

// What a look at the capture before the replay found.
struct CaptureCheck {
  std::uint64_t rate = 0;
  bool select_active_high = false;
  // SPI2: the clock's level at most select edges (modes 2 and 3 idle high).
  bool clock_idles_high = false;
};

// The capture channels the link watches, each once, in signal order: the
// levels a capture::ChangeSink gets have their bits in this order.
std::vector<int> watched_channels(const ChannelMap& map);

// Reads the capture as far as it must to know it can be replayed: a sample
// rate, at least one edge on the link's channels, and (bit-banged links)
// the select line's sense from the first clock edges. Throws
// capture::CaptureError with the reason.
CaptureCheck check_capture(const capture::CaptureReader& reader, const ChannelMap& map, LinkKind kind);
// The same over any source of changes (`name` for the messages): stream
// reads the watched channels into the sink it is given.
using ChangeStream = std::function<capture::StreamEnd(const std::vector<int>& watch, capture::ChangeSink& sink)>;
CaptureCheck check_changes(const ChangeStream& stream, const ChannelMap& map, LinkKind kind, const std::string& name);

// Plays the capture onto `wire`: the board's clock runs to each change, the
// pins move. SPI2 bytes are assembled here from the clock, MOSI and MISO
// and handed to the device the module attached, with the levels of the
// select and data/command lines at the byte's end.
class LinkPlayer final : public capture::ChangeSink {
 public:
  LinkPlayer(Board& board, CapturedWire& wire, const ChannelMap& map, LinkKind kind, bool clock_idles_high = false);
  void rate(std::uint64_t samples_per_second) override { rate_ = samples_per_second; }
  bool levels(std::uint64_t sample, std::uint64_t levels) override;
  // The end of the capture: the board's clock runs to its last sample.
  void finish(std::uint64_t samples);

  bool stopped_by_board() const { return stopped_; }
  // Remarks for the summary: a start inside a transfer, a byte cut by the end.
  std::vector<std::string> remarks() const;
  std::uint64_t edges() const { return edges_; }
  std::uint64_t spi_bytes() const { return spi_bytes_; }
  // The MISO bytes the capture showed (SPI2), for the trace: the last one.
  std::uint8_t last_miso() const { return last_miso_; }

 private:
  std::uint16_t port_levels(std::uint64_t levels) const;
  void step(std::uint16_t before, std::uint16_t raw, std::uint16_t shown, Ticks t);
  void spi_edge(std::uint16_t before, std::uint16_t after);

  Board& board_;
  CapturedWire& wire_;
  LinkKind kind_;
  // Watched channel k drives pin_of_[k] (port B pin number).
  std::vector<int> pin_of_;
  std::uint16_t fixed_high_ = 0;  // signals the capture does not have, at rest
  bool invert_select_ = false;
  std::uint64_t rate_ = 0;
  std::uint16_t levels_ = 0;
  bool started_ = false;
  // A capture that starts with the select line active starts inside a
  // transfer: its bits are not taken until the line is first released.
  bool hold_select_ = false;
  Ticks held_until_ = 0;
  bool began_inside_ = false;
  std::uint64_t held_clock_edges_ = 0;
  // Bits of the byte on the wire since the last select edge or reset.
  unsigned bits_ = 0;
  Ticks last_bit_ = 0;
  std::uint8_t mosi_ = 0, miso_ = 0, last_miso_ = 0xFF;
  // A clock that idles high shifts a bit with each fall and rise: a rise
  // without a fall before it is the line coming to its idle level.
  bool idle_high_ = false, fell_ = false;
  std::uint64_t edges_ = 0, spi_bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace vboard
