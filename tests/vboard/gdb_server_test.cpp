// The GDB server on its wire: a small client of our own speaks the
// protocol byte for byte against the fake target.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "fake_gdb_target.h"
#include "gdb_protocol.h"
#include "gdb_server.h"

namespace vboard::cpu {
namespace {

using testing::FakeGdbTarget;
using namespace std::string_literals;

// A client connection with a read timeout, so a silent server fails the test.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;  // as GDB does: small packets go out at once
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool connected() const { return connected_; }
  void close() { fd_ = UniqueFd(); }

  void send(std::string_view bytes) {
    ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // One byte, or nullopt after the timeout or at the end of the stream.
  std::optional<char> read_byte(int timeout_ms = 5000) {
    pollfd pfd{fd_.get(), POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0) return std::nullopt;
    char c = 0;
    if (::recv(fd_.get(), &c, 1, 0) != 1) return std::nullopt;
    return c;
  }

  // A whole "$...#cs" as sent (checksum checked by the caller), or "" on timeout.
  std::string read_frame(int timeout_ms = 5000) {
    std::string frame;
    for (auto c = read_byte(timeout_ms); c; c = read_byte(timeout_ms)) {
      if (frame.empty() && *c != '$') {
        ADD_FAILURE() << "stray byte " << int{*c} << " before a reply";
        continue;
      }
      frame += *c;
      if (frame.size() >= 4 && frame[frame.size() - 3] == '#') return frame;
    }
    return "";
  }

  // Sends a packet and returns the reply's body, checking acks and checksum
  // and acking it in turn.
  std::string request(std::string_view body) {
    send(gdb::frame(body));
    if (ack_mode) {
      EXPECT_EQ(read_byte(), '+') << body;
    }
    return reply();
  }
  std::string reply() {
    const std::string frame = read_frame();
    if (frame.empty()) {
      ADD_FAILURE() << "no reply";
      return "<none>";
    }
    const std::string raw = frame.substr(1, frame.size() - 4);
    EXPECT_EQ(frame.substr(frame.size() - 2), gdb::frame(raw).substr(raw.size() + 2)) << "checksum of " << frame;
    if (ack_mode) send("+");
    std::string body;
    for (std::size_t i = 0; i < raw.size(); ++i) body += raw[i] == '}' ? static_cast<char>(raw[++i] ^ 0x20) : raw[i];
    return body;
  }

  bool ack_mode = true;

 private:
  UniqueFd fd_;
  bool connected_ = false;
};

class GdbServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] { outcome_ = server_.serve(); });
    ASSERT_TRUE(client_.connected());
  }
  void TearDown() override {
    client_.close();
    thread_.join();
  }
  // The session's end, once the server thread is done.
  GdbServer::Outcome finish() {
    client_.close();
    thread_.join();
    thread_ = std::thread([] {});
    return *outcome_;
  }
  std::string reg_hex(std::uint32_t value) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return gdb::to_hex(b);
  }

  FakeGdbTarget target_;
  GdbServer server_{target_, 0};
  Client client_{server_.port()};
  std::thread thread_;
  std::optional<GdbServer::Outcome> outcome_;
};

TEST(GdbServerPort, ChosenPortIsReportedAndHeld) {
  FakeGdbTarget target;
  GdbServer server(target, 0);
  EXPECT_NE(server.port(), 0);
  // The port is taken: a second server on it fails with a line that says so.
  try {
    GdbServer second(target, server.port());
    ADD_FAILURE() << "a second server got the port";
  } catch (const GdbPortUnavailable& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot listen on 127.0.0.1:" + std::to_string(server.port()) + ": Address already in use");
  }
}

TEST_F(GdbServerTest, FramingChecksumsAndAcks) {
  // A damaged packet is refused and ignored; the repeat is answered. The
  // checksums here are the wire's, not computed by our own framing code.
  client_.send("$?#00");
  EXPECT_EQ(client_.read_byte(), '-');
  client_.send("$?#3f");
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(client_.read_frame(), "$T05thread:1;#d7");
  // A packet cut short by the start of the next: the next one counts.
  client_.send("$m2000$?#3f");
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(client_.read_frame(), "$T05thread:1;#d7");
  // A '-' from the client makes the server send its last reply again.
  client_.send("-");
  EXPECT_EQ(client_.read_frame(), "$T05thread:1;#d7");
  client_.send("+");
  // Unknown packets get the empty reply, line noise between packets is skipped.
  client_.send("xx$vMustReplyEmpty#3a");
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(client_.read_frame(), "$#00");
  client_.send("+");
  for (const char* unknown : {"qTStatus", "Z5,20000000,4", "QNonStop:1", "x20000000,4"}) {
    EXPECT_EQ(client_.request(unknown), "") << unknown;
  }
  // An endless packet is dropped as damaged rather than buffered.
  client_.send("$" + std::string(gdb::PacketDecoder::max_packet + 10, 'g') + "#00");
  EXPECT_EQ(client_.read_byte(), '-');
  EXPECT_EQ(client_.request("qC"), "QC1");
  // Bad arguments are errors, not crashes.
  for (const char* bad : {"m", "m20000000", "mzz,4", "p99", "pxyz", "P0=12", "G00", "M20000000,2:zz", "Z0,", "c12q"}) {
    EXPECT_EQ(client_.request(bad).substr(0, 1), "E") << bad;
  }
}

TEST_F(GdbServerTest, NoAckModeAndFeatures) {
  const std::string supported = client_.request("qSupported:multiprocess+;swbreak+;hwbreak+;xmlRegisters=i386");
  for (const char* feature : {"PacketSize=4000", "qXfer:features:read+", "QStartNoAckMode+", "swbreak+", "hwbreak+"}) {
    EXPECT_NE(supported.find(feature), std::string::npos) << feature;
  }
  EXPECT_EQ(client_.request("QStartNoAckMode"), "OK");
  client_.ack_mode = false;
  client_.send("+");  // GDB acks the OK above, the last ack of the session
  // No more acks: the reply follows the packet directly.
  client_.send("$qC#b4");
  EXPECT_EQ(client_.read_frame(), "$QC1#c5");
  EXPECT_EQ(client_.request("qfThreadInfo"), "m1");
  EXPECT_EQ(client_.request("qsThreadInfo"), "l");
  EXPECT_EQ(client_.request("qAttached"), "1");
  EXPECT_EQ(client_.request("Hg0"), "OK");
  EXPECT_EQ(client_.request("vCont?"), "vCont;c;C;s;S");

  // The description in small chunks: 'm' until the last, which is 'l'.
  std::string xml;
  for (std::size_t offset = 0;; offset += 100) {
    char query[64];
    std::snprintf(query, sizeof query, "qXfer:features:read:target.xml:%zx,64", offset);
    const std::string chunk = client_.request(query);
    ASSERT_FALSE(chunk.empty());
    xml += chunk.substr(1);
    if (chunk[0] == 'l') break;
    ASSERT_EQ(chunk[0], 'm');
    ASSERT_EQ(chunk.size(), 101u);
  }
  EXPECT_EQ(xml, gdb::target_description(target_.registers()));
  EXPECT_EQ(client_.request("qXfer:features:read:other.xml:0,100"), "E00");
}

TEST(GdbFraming, RepliesEscapeWhatTheFramingOrRunLengthWouldRead) {
  EXPECT_EQ(gdb::frame("a#b$c}d*e"), "$a}\x03" "b}\x04" "c}]d}\x0a" "e#51");
  EXPECT_EQ(gdb::frame(""), "$#00");
}

TEST(GdbTargetDescription, FeaturesHoldTheirRegistersInGdbNumbering) {
  FakeGdbTarget target;
  const std::string xml = gdb::target_description(target.registers());
  EXPECT_NE(xml.find("<architecture>arm</architecture>"), std::string::npos);
  // Each feature once, holding its registers; numbers follow the list.
  for (auto [feature, first, last] : {std::tuple{"m-profile", "\"r0\"", "\"xpsr\""},
                                      std::tuple{"m-system", "\"msp\"", "\"control\""},
                                      std::tuple{"vfp", "\"d0\"", "\"fpscr\""}}) {
    const auto open = xml.find(std::string("<feature name=\"org.gnu.gdb.arm.") + feature + "\">");
    ASSERT_NE(open, std::string::npos) << feature;
    const auto close = xml.find("</feature>", open);
    EXPECT_EQ(xml.find(std::string("org.gnu.gdb.arm.") + feature, close), std::string::npos) << feature;
    EXPECT_LT(xml.find(first, open), close) << first;
    EXPECT_LT(xml.find(last, open), close) << last;
  }
  EXPECT_NE(xml.find("<reg name=\"pc\" bitsize=\"32\" regnum=\"15\" type=\"code_ptr\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<reg name=\"d15\" bitsize=\"64\" regnum=\"38\" type=\"ieee_double\"/>"), std::string::npos);
}

TEST_F(GdbServerTest, RegistersAndMemory) {
  target_.set(1, 0x11223344);
  target_.set(FakeGdbTarget::d0 + 1, 0x0102030405060708);
  const std::string all = client_.request("g");
  ASSERT_EQ(all.size(), (17 + 6 + 16 + 1) * 8u + 16 * 8u);
  EXPECT_EQ(all.substr(8, 8), "44332211");
  EXPECT_EQ(all.substr(23 * 8 + 16, 16), "0807060504030201");
  EXPECT_EQ(client_.request("pf"), reg_hex(FakeGdbTarget::flash_base));
  EXPECT_EQ(client_.request("P2=efbeadde"), "OK");
  EXPECT_EQ(target_.get(2), 0xdeadbeef);
  EXPECT_EQ(client_.request("P18=1122334455667788"), "OK");  // d1, 64 bits
  EXPECT_EQ(target_.get(FakeGdbTarget::d0 + 1), 0x8877665544332211u);
  // G writes back what g read, with one register changed.
  std::string changed = all;
  changed.replace(0, 8, "78563412");
  EXPECT_EQ(client_.request("G" + changed), "OK");
  EXPECT_EQ(target_.get(0), 0x12345678u);
  EXPECT_EQ(target_.get(1), 0x11223344u);

  EXPECT_EQ(client_.request("M20000000,4:01020304"), "OK");
  EXPECT_EQ(client_.request("m20000000,4"), "01020304");
  EXPECT_EQ(client_.request("m10000000,4"), "E01");
  EXPECT_EQ(client_.request("M10000000,1:00"), "E01");
  EXPECT_EQ(client_.request("M20000000,4:0102"), "E01");  // length and data disagree
  // A read across the end of RAM returns the mapped part.
  EXPECT_EQ(client_.request("m20000ffe,4"), "0000");
  EXPECT_EQ(client_.request("mffffffff,10"), "E01");
  EXPECT_EQ(client_.request("m20000004,0"), "");  // nothing to read, and the target is not asked

  // Binary writes: '#', '$', '}' and '*' arrive escaped, a zero-length
  // write is GDB's probe.
  // Framed by hand: frame() would escape the escapes.
  const std::string binary = "X20000010,6:}\x03}\x04}]}\x0a\x00\xff"s;
  const std::uint8_t sum = gdb::checksum(binary);
  client_.send("$" + binary + "#" + gdb::to_hex(std::span(&sum, 1)));
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(client_.reply(), "OK");
  EXPECT_EQ(client_.request("m20000010,6"), "23247d2a00ff");
  EXPECT_EQ(client_.request("X20000010,0:"), "OK");
}

TEST_F(GdbServerTest, BreakpointsStepsAndStopReasons) {
  client_.request("qSupported:swbreak+;hwbreak+");
  EXPECT_EQ(client_.request("Z0,8000010,2"), "OK");
  EXPECT_EQ(client_.request("Z1,8000020,2"), "OK");
  EXPECT_EQ(client_.request("Z1,8000030,2"), "OK");
  EXPECT_EQ(client_.request("Z1,8000040,2"), "E01");  // both comparators in use
  EXPECT_EQ(client_.request("z1,8000030,2"), "OK");

  EXPECT_EQ(client_.request("c"), "T05thread:1;swbreak:;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000010u);
  EXPECT_EQ(client_.request("?"), "T05thread:1;swbreak:;");
  // Stepping over it the way GDB does: remove, step, insert.
  EXPECT_EQ(client_.request("z0,8000010,2"), "OK");
  EXPECT_EQ(client_.request("vCont;s:1"), "T05thread:1;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000012u);
  EXPECT_EQ(client_.request("s"), "T05thread:1;");
  EXPECT_EQ(target_.steps, 2);
  EXPECT_EQ(client_.request("vCont;c"), "T05thread:1;hwbreak:;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000020u);
  // A breakpoint the client did not set (the firmware's own): no reason.
  target_.software.insert(0x08000024);
  EXPECT_EQ(client_.request("c8000022"), "T05thread:1;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000024u);
  target_.software.clear();

  target_.poke16(0x08000030, FakeGdbTarget::fault_op);
  EXPECT_EQ(client_.request("C0b"), "T0bthread:1;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000030u);
  // The run ends: W with the exit code ends the session.
  target_.poke16(0x08000040, FakeGdbTarget::exit_op);
  target_.set(FakeGdbTarget::r1, 0x1ab);
  EXPECT_EQ(client_.request("S05;8000032"), "T05thread:1;");
  EXPECT_EQ(client_.request("c"), "Wab");
  EXPECT_EQ(finish(), GdbServer::Outcome::Exited);
  EXPECT_FALSE(target_.detached || target_.killed);
}

TEST_F(GdbServerTest, WithoutSwbreakFromTheClientNoReasonIsGiven) {
  client_.request("qSupported:multiprocess+");
  client_.request("Z0,8000010,2");
  EXPECT_EQ(client_.request("c"), "T05thread:1;");
}

TEST_F(GdbServerTest, CtrlCInterruptsARunningTarget) {
  client_.send(gdb::frame("c"));
  EXPECT_EQ(client_.read_byte(), '+');
  // Running: nothing comes back until the interrupt.
  EXPECT_EQ(client_.read_byte(200), std::nullopt);
  client_.send("\x03");
  EXPECT_EQ(client_.reply(), "T02thread:1;");
  EXPECT_GT(target_.polls, 0);
  EXPECT_GT(target_.get(FakeGdbTarget::r0), 0u);
  // The session goes on; a Ctrl-C sent while stopped is stale and does not
  // stop the next run at once.
  client_.send("\x03");
  target_.software.insert(0x08000800);
  EXPECT_EQ(client_.request("c"), "T05thread:1;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000800u);
}

TEST_F(GdbServerTest, CtrlCRightAfterContinueStillInterrupts) {
  client_.send(gdb::frame("c") + "\x03");
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(client_.reply(), "T02thread:1;");
}

TEST_F(GdbServerTest, DetachLetsTheRunGoOn) {
  EXPECT_EQ(client_.request("D"), "OK");
  // The server hangs up after the reply.
  EXPECT_EQ(client_.read_byte(), std::nullopt);
  EXPECT_EQ(finish(), GdbServer::Outcome::Detached);
  EXPECT_TRUE(target_.detached);
  EXPECT_FALSE(target_.killed);
}

TEST_F(GdbServerTest, KillEndsTheRunWithoutAReply) {
  client_.send(gdb::frame("k"));
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(client_.read_byte(), std::nullopt);
  EXPECT_EQ(finish(), GdbServer::Outcome::Killed);
  EXPECT_TRUE(target_.killed);
}

TEST_F(GdbServerTest, ClientVanishingWhileRunningDetaches) {
  client_.send(gdb::frame("c"));
  EXPECT_EQ(client_.read_byte(), '+');
  EXPECT_EQ(finish(), GdbServer::Outcome::Disconnected);
  EXPECT_TRUE(target_.detached);
}

TEST_F(GdbServerTest, WatchpointsStopAfterTheAccessWithTheirKindAndAddress) {
  target_.poke16(0x08000004, FakeGdbTarget::store_op);
  target_.poke16(0x08000008, FakeGdbTarget::store_op);
  // A read watchpoint does not see the store; a write watchpoint on the
  // word's upper half does, and the stop comes after the store.
  EXPECT_EQ(client_.request("Z3,20000010,4"), "OK");
  EXPECT_EQ(client_.request("Z2,20000012,2"), "OK");
  EXPECT_EQ(client_.request("c"), "T05watch:20000012;thread:1;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x08000006u);
  EXPECT_EQ(client_.request("z2,20000012,2"), "OK");
  EXPECT_EQ(client_.request("z2,20000012,2"), "E01");  // not there any more
  EXPECT_EQ(client_.request("Z4,20000010,4"), "OK");
  EXPECT_EQ(client_.request("Z4,20000020,4"), "E01");  // both comparators in use
  EXPECT_EQ(client_.request("c"), "T05awatch:20000010;thread:1;");
  EXPECT_EQ(target_.get(FakeGdbTarget::pc), 0x0800000au);
  // Lengths the comparators cannot take, ranges past the address space.
  for (const char* bad : {"Z2,20000010,0", "Z2,ffffffff,2", "Z3,100000000,4", "Z4,20000010", "Z2,2000zz10,4"}) {
    EXPECT_EQ(client_.request(bad), "E01") << bad;
  }
}

TEST_F(GdbServerTest, MonitorCommandsAnswerOnTheClientsConsole) {
  const auto hex = [](std::string_view text) {
    return gdb::to_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  // The text comes as output packets, then OK; a failed command ends in an error.
  EXPECT_EQ(client_.request("qRcmd," + hex("say hello")), "O" + hex("hello\n"));
  EXPECT_EQ(client_.reply(), "OK");
  EXPECT_EQ(target_.monitor_seen, "say hello");
  EXPECT_EQ(client_.request("qRcmd," + hex("frobnicate")), "O" + hex("what?\n"));
  EXPECT_EQ(client_.reply(), "E01");
  EXPECT_EQ(client_.request("qRcmd,7"), "E01");  // not hex pairs
}

TEST_F(GdbServerTest, LoadThroughTheMemoryMapAndTheFlashPackets) {
  EXPECT_NE(client_.request("qSupported").find("qXfer:memory-map:read+"), std::string::npos);
  const std::string map = client_.request("qXfer:memory-map:read::0,fff");
  EXPECT_EQ(map.substr(0, 1), "l");
  for (const char* area : {"<memory type=\"flash\" start=\"0x8000000\" length=\"0x1000\"><property "
                           "name=\"blocksize\">0x400</property></memory>",
                           "<memory type=\"ram\" start=\"0x20000000\" length=\"0x1000\"/>"}) {
    EXPECT_NE(map.find(area), std::string::npos) << area << " not in\n" << map;
  }
  EXPECT_EQ(client_.request("qXfer:memory-map:read::10,10"), "m" + map.substr(1 + 0x10, 0x10));
  EXPECT_EQ(client_.request("qXfer:memory-map:read:other:0,10"), "E00");

  EXPECT_EQ(client_.request("vFlashErase:08000400,400"), "OK");
  EXPECT_EQ(target_.peek32(0x08000400), 0xffffffffu);
  // Binary data with the bytes the framing escapes.
  EXPECT_EQ(client_.request("vFlashWrite:08000400:\x01}\x03#$*"), "OK");
  EXPECT_EQ(client_.request("vFlashDone"), "OK");
  EXPECT_EQ(client_.request("m08000400,6"), "017d0323242a");
  for (const char* bad : {"vFlashErase:08000001,400", "vFlashErase:20000000,400", "vFlashErase:08000000",
                          "vFlashErase:fffffc00,100000000", "vFlashWrite:20000000:ab", "vFlashWrite:08000000",
                          "vFlashWrite:ffffffff:abcd"}) {
    EXPECT_EQ(client_.request(bad), "E01") << bad;
  }
}

TEST_F(GdbServerTest, ExtendedModeRunAndKillKeepTheSession) {
  EXPECT_EQ(client_.request("vRun;"), "E01");  // not in extended mode yet
  EXPECT_EQ(client_.request("!"), "OK");
  EXPECT_EQ(client_.request("vRun;2f6669726d77617265"), "T05thread:1;");
  EXPECT_EQ(target_.restarts, 1);
  EXPECT_EQ(client_.request("vKill;1"), "OK");
  EXPECT_EQ(target_.restarts, 2);
  EXPECT_FALSE(target_.killed);
  // The run's end is no end of the session: the client may run again.
  target_.poke16(0x08000000, FakeGdbTarget::exit_op);
  EXPECT_EQ(client_.request("c"), "W00");
  EXPECT_EQ(client_.request("vRun;"), "T05thread:1;");
  EXPECT_EQ(client_.request("D"), "OK");
  EXPECT_EQ(finish(), GdbServer::Outcome::Detached);
}

// A client that floods the server while the target runs: what is beyond the
// queue is dropped, and Ctrl-C and k are not held up by it.
TEST_F(GdbServerTest, AFloodWhileRunningIsBoundedAndCtrlCAndKillComeFirst) {
  EXPECT_EQ(client_.request("QStartNoAckMode"), "OK");
  client_.ack_mode = false;
  std::string flood;
  for (int i = 0; i < 5000; ++i) flood += gdb::frame("qC");
  client_.send(gdb::frame("c"));
  client_.send(flood);
  client_.send("\x03");
  EXPECT_EQ(client_.reply(), "T02thread:1;");
  std::size_t answered = 0;
  for (std::string frame = client_.read_frame(500); frame == gdb::frame("QC1"); frame = client_.read_frame(500)) ++answered;
  EXPECT_LE(answered, kMaxQueuedPackets);
  EXPECT_GT(answered, 0u);

  client_.send(gdb::frame("c"));
  client_.send(flood);
  client_.send(gdb::frame("k"));
  // The kill goes ahead of the backlog, even of the continue when they
  // arrive together; at most the target's stop is reported, 'k' gets no reply.
  const std::string first = client_.read_frame();
  EXPECT_TRUE(first.empty() || first == gdb::frame("T02thread:1;")) << first;
  EXPECT_EQ(client_.read_frame(500), "");
  EXPECT_EQ(finish(), GdbServer::Outcome::Killed);
  EXPECT_TRUE(target_.killed);
}

TEST(GdbServerSessions, OneClientAtATimeAndTheNextAfterADetach) {
  FakeGdbTarget target;
  GdbServer server(target, 0);
  Client first(server.port());
  std::optional<GdbServer::Outcome> outcome;
  std::thread thread([&] { outcome = server.serve(); });
  EXPECT_EQ(first.request("?"), "T05thread:1;");
  {
    // A second client while the first is attached: its first packet is
    // answered with the reason, and the connection closes.
    Client second(server.port());
    second.send(gdb::frame("qSupported"));
    EXPECT_EQ(second.read_byte(), '+');
    EXPECT_EQ(second.reply(), "E.another debugger is attached to this board; one at a time");
    EXPECT_EQ(second.read_byte(), std::nullopt);
  }
  EXPECT_EQ(first.request("D"), "OK");
  first.close();
  thread.join();
  EXPECT_EQ(outcome, GdbServer::Outcome::Detached);
  Client third(server.port());
  EXPECT_TRUE(server.client_waiting());
  thread = std::thread([&] { outcome = server.serve(); });
  EXPECT_EQ(third.request("?"), "T05thread:1;");
  third.close();
  thread.join();
  EXPECT_EQ(outcome, GdbServer::Outcome::Disconnected);
}

}  // namespace
}  // namespace vboard::cpu
