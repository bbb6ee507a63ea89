#include "vcd_writer.h"

namespace vboard {

VcdWriter::VcdWriter(std::ostream& out, std::vector<Pin> pins, TimeWindow window, const BoardIo& board)
    : out_(out), pins_(std::move(pins)), window_(window) {
  for (const Pin& p : pins_) level_.push_back(board.pin_level(p));
  header();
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
    out_ << "$var wire 1 " << id(i) << ' ' << pin_name(pins_[i]) << " $end\n";
  out_ << "$upscope $end\n$enddefinitions $end\n";
}

void VcdWriter::start(Ticks at) {
  started_ = true;
  out_ << '#' << ticks_to_ns(at) << "\n$dumpvars\n";
  for (std::size_t i = 0; i < pins_.size(); ++i) out_ << (level_[i] ? '1' : '0') << id(i) << '\n';
  out_ << "$end\n";
  last_time_ = at;
  time_written_ = true;
}

void VcdWriter::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
  if (finished_) return;
  if (!started_ && t >= window_.from) start(window_.from);
  if (started_ && t >= window_.to) {
    finish(window_.to);
    return;
  }
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    if (pins_[i].port != port) continue;
    const std::uint16_t m = pins_[i].mask();
    if (((before ^ after) & m) == 0) continue;
    const bool level = after & m;
    level_[i] = level;
    if (!started_) continue;
    if (!time_written_ || t != last_time_) {
      out_ << '#' << ticks_to_ns(t) << '\n';
      last_time_ = t;
      time_written_ = true;
    }
    out_ << (level ? '1' : '0') << id(i) << '\n';
  }
}

void VcdWriter::finish(Ticks end) {
  if (finished_) return;
  if (!started_) start(std::min(window_.from, end));
  const Ticks stop = std::min(end, window_.to);
  if (stop > last_time_) out_ << '#' << ticks_to_ns(stop) << '\n';
  finished_ = true;
  out_.flush();
}

}  // namespace vboard
