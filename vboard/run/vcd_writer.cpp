#include "vcd_writer.h"

#include <charconv>

namespace vboard {

VcdWriter::VcdWriter(std::ostream& out, std::vector<Pin> pins, TimeWindow window, const BoardIo& board)
    : out_(out), pins_(std::move(pins)), window_(window) {
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    level_.push_back(board.pin_level(pins_[i]));
    ids_.push_back(id(i));
  }
  queued_ = level_;
  sck_ = index_of(kSpi2Sck);
  miso_ = index_of(kSpi2Miso);
  mosi_ = index_of(kSpi2Mosi);
  header();
}

int VcdWriter::index_of(Pin p) const {
  for (std::size_t i = 0; i < pins_.size(); ++i)
    if (pins_[i] == p) return static_cast<int>(i);
  return -1;
}

std::string VcdWriter::id(std::size_t i) const {
  // Identifiers from the printable range '!'..'~'.
  std::string s;
  do {
    s += static_cast<char>('!' + i % 94);
    i /= 94;
  } while (i);
  return s;
}

void VcdWriter::header() {
  out_ << "$date virtual board run $end\n$version vboard $end\n$timescale 1ns $end\n";
  out_ << "$scope module board $end\n";
  for (std::size_t i = 0; i < pins_.size(); ++i)
    out_ << "$var wire 1 " << ids_[i] << ' ' << pin_name(pins_[i]) << " $end\n";
  out_ << "$upscope $end\n$enddefinitions $end\n";
}

void VcdWriter::write_time(Ticks t) {
  char buf[24];
  buf[0] = '#';
  char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, ticks_to_ns(t)).ptr;
  *end++ = '\n';
  out_.write(buf, end - buf);
  last_time_ = t;
  time_written_ = true;
}

void VcdWriter::start(Ticks at) {
  started_ = true;
  write_time(at);
  out_ << "$dumpvars\n";
  for (std::size_t i = 0; i < pins_.size(); ++i) out_ << (level_[i] ? '1' : '0') << ids_[i] << '\n';
  out_ << "$end\n";
}

void VcdWriter::push(Ticks t, int pin, bool level) {
  if (pin < 0 || queued_[static_cast<std::size_t>(pin)] == level) return;
  queued_[static_cast<std::size_t>(pin)] = level;
  pending_.push({t, order_++, pin, level});
}

void VcdWriter::flush() {
  while (!pending_.empty() && pending_.top().t < horizon_) {
    const Change c = pending_.top();
    pending_.pop();
    write_change(c.t, c.pin, c.level);
  }
}

void VcdWriter::write_change(Ticks t, int pin, bool level) {
  if (finished_) return;
  if (!started_ && t >= window_.from) start(window_.from);
  if (started_ && t >= window_.to) {
    close(window_.to);
    return;
  }
  const auto i = static_cast<std::size_t>(pin);
  if (level_[i] == level) return;
  level_[i] = level;
  if (!started_) return;
  if (!time_written_ || t != last_time_) write_time(t);
  line_.assign(1, level ? '1' : '0');
  line_ += ids_[i];
  line_ += '\n';
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

void VcdWriter::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
  if (finished_) return;
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    if (pins_[i].port != port) continue;
    const std::uint16_t m = pins_[i].mask();
    if (((before ^ after) & m) == 0) continue;
    const int pin = static_cast<int>(i);
    // Once SPI2 has the pins, their GPIO input level says nothing of the wire.
    if (spi_owns_pins_ && (pin == sck_ || pin == miso_ || pin == mosi_)) continue;
    push(t, pin, (after & m) != 0);
  }
  flush();
}

void VcdWriter::spi_enabled(Ticks t, bool cpol) {
  spi_owns_pins_ = true;
  push(t, sck_, cpol);
  flush();
}

void VcdWriter::spi_frame_started(Ticks start) { horizon_ = start; }

void VcdWriter::spi_frame_dropped() {
  horizon_ = ~Ticks{0};
  flush();
}

void VcdWriter::spi_frame(const SpiWireFrame& f) {
  horizon_ = ~Ticks{0};
  if (finished_ || f.start >= window_.to || f.start + f.bits * f.bit < window_.from) {
    flush();
    return;
  }
  // Mode 1/3 (CPHA = 1): data moves on the leading edge, is sampled on the
  // trailing one. Mode 0/2: data is out half a bit before the leading edge.
  const Ticks half = f.bit / 2;
  push(f.start, sck_, f.cpol);
  for (unsigned i = 0; i < f.bits; ++i) {
    const unsigned b = f.lsb_first ? i : f.bits - 1 - i;
    const Ticks t = f.start + i * f.bit;
    if (f.cpha) {
      push(t, sck_, !f.cpol);
      push(t, mosi_, (f.mosi >> b) & 1);
      push(t, miso_, (f.miso >> b) & 1);
      push(t + half, sck_, f.cpol);
    } else {
      push(t, mosi_, (f.mosi >> b) & 1);
      push(t, miso_, (f.miso >> b) & 1);
      push(t + half, sck_, !f.cpol);
      push(t + f.bit, sck_, f.cpol);
    }
  }
  flush();
}

void VcdWriter::finish(Ticks end) {
  if (finished_) return;
  horizon_ = ~Ticks{0};
  flush();
  close(end);
}

void VcdWriter::close(Ticks end) {
  if (finished_) return;
  if (!started_) start(std::min(window_.from, end));
  const Ticks stop = std::min(end, window_.to);
  if (stop > last_time_) write_time(stop);
  finished_ = true;
  out_.flush();
}

}  // namespace vboard
