// The GDB server's session with arbitrary bytes from the client: framing,
// checksums, escapes, every packet with any arguments, against the small
// fake target of the server tests. Whatever comes, the session answers in
// well-formed frames no longer than the packet size it announces, and ends
// when the bytes do.
#include <cstdint>
#include <string>
#include <string_view>

#include "fake_gdb_target.h"
#include "fuzz_input.h"
#include "gdb_protocol.h"
#include "gdb_session.h"

namespace {

using vboard::cpu::GdbLink;

// The client's bytes in memory, the server's replies checked as they go out.
class MemoryLink final : public GdbLink {
 public:
  explicit MemoryLink(std::string_view input) : input_(input) {}

  bool send(std::string_view bytes) override {
    for (char c : bytes) check(c);
    return true;
  }

  // A few bytes at a time, so that packets arrive split as on a socket.
  Read receive(std::string& into, bool) override {
    if (input_.empty()) return Read::Closed;
    const std::size_t n = std::min<std::size_t>(input_.size(), 1 + static_cast<unsigned char>(input_[0]) % 64);
    into.append(input_.substr(0, n));
    input_.remove_prefix(n);
    return Read::Data;
  }

 private:
  // Acks outside frames; a frame is "$", a body without unescaped framing
  // bytes, "#" and the body's checksum.
  void check(char c) {
    if (frame_.empty()) {
      if (c == '+' || c == '-') return;
      if (c != '$') fuzz::finding("a stray byte outside a reply frame");
      frame_ += c;
      return;
    }
    frame_ += c;
    if (frame_.size() > 2 * 0x4000 + 8) fuzz::finding("a reply frame longer than the packet size");
    const std::size_t hash = frame_.find('#');
    if (hash == std::string::npos) {
      if (c == '$') fuzz::finding("an unescaped '$' inside a reply");
      return;
    }
    if (frame_.size() < hash + 3) return;
    const std::string body = frame_.substr(1, hash - 1);
    const auto sum = vboard::cpu::gdb::from_hex(frame_.substr(hash + 1, 2));
    if (!sum || (*sum)[0] != vboard::cpu::gdb::checksum(body)) fuzz::finding("a reply with a wrong checksum");
    frame_.clear();
  }

  std::string_view input_;
  std::string frame_;
};

// The fake target, but a continue runs a few instructions one at a time
// and then stops as if interrupted (after the client's bytes were read):
// the fuzzer's inputs must not wait for a Ctrl-C they may never send, and
// each input stays cheap.
class QuickTarget final : public vboard::cpu::testing::FakeGdbTarget {
 public:
  vboard::cpu::StopReason resume(bool single_step, const std::function<bool()>& stop_requested) override {
    using vboard::cpu::StopReason;
    for (int i = 0; i < 16; ++i) {
      const StopReason reason = FakeGdbTarget::resume(true, [] { return false; });
      if (single_step || reason.kind != StopReason::Kind::Step) return reason;
    }
    stop_requested();
    return {StopReason::Kind::Interrupted};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuickTarget target;
  // Something to find in memory and to run into: a store, a fault, an end.
  target.poke16(QuickTarget::flash_base + 0x10, QuickTarget::store_op);
  target.poke16(QuickTarget::flash_base + 0x40, QuickTarget::fault_op);
  target.poke16(QuickTarget::flash_base + 0x80, QuickTarget::exit_op);
  MemoryLink link(std::string_view(reinterpret_cast<const char*>(data), size));
  vboard::cpu::serve_session(target, link);
  return 0;
}
