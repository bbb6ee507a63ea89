#include "trace_writer.h"

#include <cstdio>

namespace vboard {
namespace {
void append_hex(std::string& s, const std::vector<std::uint8_t>& bytes) {
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", bytes[i]);
    s += buf;
  }
}
}  // namespace

void TraceWriter::frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) {
  // Most bytes continue the frame the previous byte belonged to.
  if (last_ && last_->second.kind == kind && last_->first == link) {
    last_->second.sent.push_back(sent);
    return;
  }
  last_ = nullptr;
  auto it = open_.find(link);
  if (it != open_.end() && it->second.kind != kind) {
    finish(it->first, it->second);
    open_.erase(it);
    it = open_.end();
  }
  if (it == open_.end()) it = open_.emplace(std::string(link), Frame{t, kind, {}, {}}).first;
  it->second.sent.push_back(sent);
  last_ = &*it;
  emit_ready();
}

void TraceWriter::rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) {
  last_ = nullptr;
  auto it = open_.find("rom");
  if (it == open_.end()) it = open_.emplace("rom", Frame{t, 'R', {}, {}}).first;
  it->second.sent.push_back(sent);
  it->second.received.push_back(received);
}

void TraceWriter::end_frame(std::string_view link) {
  last_ = nullptr;
  auto it = open_.find(link);
  if (it == open_.end()) return;
  finish(it->first, it->second);
  open_.erase(it);
  emit_ready();
}

void TraceWriter::finish(const std::string& link, Frame& f) {
  if (!window_.contains(f.start)) return;
  std::string line = std::to_string(ticks_to_ns(f.start)) + " " + link + " " + f.kind + " ";
  append_hex(line, f.sent);
  if (f.kind == 'R') {
    line += " > ";
    append_hex(line, f.received);
  }
  done_.emplace(f.start, std::move(line));
}

void TraceWriter::emit_ready() {
  // A finished frame is written once no open frame started before it.
  Ticks oldest_open = ~Ticks{0};
  for (const auto& [link, f] : open_) oldest_open = std::min(oldest_open, f.start);
  while (!done_.empty() && done_.begin()->first <= oldest_open) {
    out_ << done_.begin()->second << '\n';
    ++lines_;
    done_.erase(done_.begin());
  }
}

void TraceWriter::flush_all() {
  last_ = nullptr;
  for (auto& [link, f] : open_) finish(link, f);
  open_.clear();
  emit_ready();
  out_.flush();
}

}  // namespace vboard
