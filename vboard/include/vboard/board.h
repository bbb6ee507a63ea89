// The virtual board: what device models and the runner see of it.
//
// Peripheral models (vboard/chip) sit behind one bus (read/write by address
// and access size) and advance a virtual clock. Devices (vboard/devices)
// attach to pins and to SPI2, never to firmware symbols.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vboard {

// Virtual time in ticks of 1/3.2 GHz (0.3125 ns): every clock of the tree
// (400, 200, 100, 64, 50, 25 MHz, SPI bit rates, UART bit times) is a whole
// number of ticks.
using Ticks = std::uint64_t;
inline constexpr Ticks kTicksPerSecond = 3'200'000'000ULL;
inline constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;
inline constexpr Ticks kTicksPerUs = kTicksPerSecond / 1'000'000;
inline constexpr std::uint64_t ticks_to_ns(Ticks t) { return t * 5 / 16; }
inline constexpr Ticks ns_to_ticks(std::uint64_t ns) { return ns * 16 / 5; }

enum class Port : std::uint8_t { A, B, C, D, E };
inline constexpr int kPortCount = 5;

struct Pin {
  Port port;
  std::uint8_t index;  // 0..15
  constexpr std::uint16_t mask() const { return static_cast<std::uint16_t>(1U << index); }
  friend constexpr bool operator==(Pin, Pin) = default;
};
std::string pin_name(Pin p);  // "PB12"

// Sees every change of a port's pin levels, with the levels before and after
// one register write (a BSRR write may move several pins at the same instant).
// A bit-banged link's byte as a port's levels show it: for each bit, the
// most significant first, a write that leaves `fall[bit]`, then one that
// leaves `rise[bit]`; the first write at `first`, each further one
// `period` later.
struct PortByte {
  std::uint8_t value;
  std::uint16_t before;  // the levels before the first write
  std::uint16_t fall[2], rise[2];
  Ticks first, period;
};

class PortObserver {
 public:
  virtual ~PortObserver() = default;
  virtual void on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) = 0;
  // The pins whose changes this observer looks at, asked once when it is
  // added: a write that moves none of them is not handed over.
  virtual std::uint16_t watched_pins(Port /*port*/) const { return 0xFFFF; }
  // An observer that takes a bit-banged link's run of paced writes in one
  // call: the levels after each of the `count` writes and the time of each,
  // `before` the levels before the first. Such a run only moves pins of the
  // link's clock and data and nothing else happens on the board in it. An
  // observer that does not take runs (the default) gets every change as
  // on_port_change, and the board then makes the writes one by one.
  virtual bool takes_port_runs() const { return false; }
  virtual void on_port_run(Port port, std::uint16_t before, const std::uint16_t* levels, const Ticks* times,
                           unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (levels[i] != before) on_port_change(port, before, levels[i], times[i]);
      before = levels[i];
    }
  }
  // A run of a link byte's sixteen writes at even spacing, for observers
  // that take runs: the default hands it on as the run it is.
  virtual void on_port_byte(Port port, const PortByte& byte) {
    std::uint16_t levels[16];
    Ticks times[16];
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned bit = (byte.value >> (7 - i / 2)) & 1;
      levels[i] = i % 2 ? byte.rise[bit] : byte.fall[bit];
      times[i] = byte.first + i * byte.period;
    }
    on_port_run(port, byte.before, levels, times, 16);
  }
};

// The pin side of a write-only SPI frame as a port shows it: the levels
// before the frame and after each of its three writes (the chip select,
// the data/command pin, then the release), and the times of those writes;
// the bytes go between the second and the third.
struct SpiFramePins {
  Port port;
  std::uint16_t before;
  std::uint16_t levels[3];
  Ticks at[3];
};

// A device on SPI2. The bus offers every exchanged byte to every device; a
// device that is selected (it watches its own select pin) takes it, sets the
// byte it drives on MISO and returns true. Unselected devices return false.
class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  virtual bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, Ticks t) = 0;
  // A device that takes the bytes of a write-only frame in one call: byte
  // `mosi[i]` at `times[i]`, what it drives on MISO dropped, with no pin
  // change between them and the board's clock at the last one's end. It may do nothing in the call that the board
  // would have to see between two bytes (pend an interrupt, move a model's
  // event, set a timer before the last byte). A device that does not take
  // runs (the default) gets every byte as spi_exchange, one at a time.
  // Asked once, when the device is attached.
  virtual bool takes_spi_runs() const { return false; }
  virtual void spi_write_run(const std::uint8_t* mosi, const Ticks* times, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      std::uint8_t miso = 0xFF;
      spi_exchange(mosi[i], miso, times[i]);
    }
  }
  // A device that takes runs and also watches the pins of its frames, as
  // the port observer frame_observer() (itself), may take a whole frame in
  // one call while it is the only observer of that port: the board hands
  // it `watched` (its pins there), the levels and times of the three pin
  // writes and the bytes as spi_write_run takes them, with the port and
  // the clock already where the release leaves them. What holds for a run
  // holds up to the release. The default hands the frame over as the port
  // and the bus would, change by change.
  virtual PortObserver* frame_observer() { return nullptr; }
  virtual void spi_write_frame(const SpiFramePins& pins, std::uint16_t watched, const std::uint8_t* mosi,
                               const Ticks* times, unsigned count) {
    PortObserver* const o = frame_observer();
    std::uint16_t before = pins.before;
    for (unsigned i = 0; i < 3; ++i) {
      if (i == 2) spi_write_run(mosi, times, count);
      if ((before ^ pins.levels[i]) & watched) o->on_port_change(pins.port, before, pins.levels[i], pins.at[i]);
      before = pins.levels[i];
    }
  }
};

class Board;

// Interface of the board that device models and the runner use.
class BoardIo {
 public:
  virtual ~BoardIo() = default;
  virtual Ticks now() const = 0;
  // Pins: output level as driven by the port (ODR), or the external level of an input.
  virtual bool pin_level(Pin p) const = 0;
  virtual void drive_input(Pin p, bool level) = 0;  // level seen in IDR when the pin is an input
  virtual void observe_port(Port port, PortObserver* observer) = 0;
  virtual void attach_spi2(SpiDevice* device) = 0;
  // A diagnostic from a model (window overrun, setup-time violation, ...): counted
  // per kind and reported in the run summary; never stops the run.
  virtual void diagnostic(std::string_view kind, std::string_view detail) = 0;
};

}  // namespace vboard
