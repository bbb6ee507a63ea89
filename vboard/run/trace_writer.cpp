#include "trace_writer.h"

#include <charconv>

namespace vboard {
namespace {
void append_hex(std::string& s, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 0xF];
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
    close(it);
    it = open_.end();
  }
  if (it == open_.end()) it = open(link, kind, t);
  it->second.sent.push_back(sent);
  last_ = &*it;
  emit_ready();
}

void TraceWriter::rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) {
  last_ = nullptr;
  auto it = open_.find("rom");
  if (it == open_.end()) it = open("rom", 'R', t);
  it->second.sent.push_back(sent);
  it->second.received.push_back(received);
}

void TraceWriter::end_frame(std::string_view link) {
  last_ = nullptr;
  auto it = open_.find(link);
  if (it == open_.end()) return;
  finish(it->first, it->second);
  close(it);
  emit_ready();
}

// A closed frame's node (its link's name and byte vectors with their room)
// is kept for the next frame: a show makes millions, one at a time.
TraceWriter::OpenFrames::iterator TraceWriter::open(std::string_view link, char kind, Ticks t) {
  if (spare_.empty()) return open_.emplace(std::string(link), Frame{t, kind, {}, {}}).first;
  spare_.key() = link;
  Frame& f = spare_.mapped();
  f.start = t;
  f.kind = kind;
  f.sent.clear();
  f.received.clear();
  return open_.insert(std::move(spare_)).position;
}

void TraceWriter::close(OpenFrames::iterator it) { spare_ = open_.extract(it); }

void TraceWriter::finish(const std::string& link, Frame& f) {
  if (!window_.contains(f.start)) return;
  line_.clear();
  char ns[24];
  line_.append(ns, static_cast<std::size_t>(std::to_chars(ns, ns + sizeof ns, ticks_to_ns(f.start)).ptr - ns));
  line_ += ' ';
  line_ += link;
  line_ += ' ';
  line_ += f.kind;
  line_ += ' ';
  append_hex(line_, f.sent);
  if (f.kind == 'R') {
    line_ += " > ";
    append_hex(line_, f.received);
  }
  // Nothing waits and no other open frame started before this one: it is
  // the next line now (the usual case, a single link).
  bool first = done_.empty();
  for (const auto& [other, g] : open_) first = first && (&g == &f || g.start >= f.start);
  if (first) {
    line_ += '\n';
    out_ << line_;
    ++lines_;
    return;
  }
  done_.emplace(f.start, line_);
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
