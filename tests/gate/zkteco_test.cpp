// Standalone terminals: checksum and key vectors, frames, and the door
// exchange against a scripted terminal that echoes reply identifiers (and,
// like the real ones, never looks at our checksum).
#include <gtest/gtest.h>

#include "gate/zkteco.h"
#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::Bytes;
using testing::GateApp;
using testing::Peer;
using testing::TcpFake;

// Each pair is a packet and its expected checksum; 64535 is 0xFC17, the bytes 17 FC seen in the
// first connect frame below.
TEST(Zkteco, ChecksumVectors) {
  const std::pair<Bytes, std::uint16_t> cases[] = {
      {{0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF}, 64535},  // the first connect
      {{0x1F, 0x00, 0x00, 0x00, 0x34, 0x12, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00}, 60832},
      {{0xFF, 0xFE, 0x01}, 254},                      // an odd last byte counts alone
      {{0xFF, 0xFF}, 65534},                          // 65535 is not folded
      {{0xFF, 0x7F, 0xFF, 0x7F, 0x01, 0x00}, 65534},  // a sum of exactly 65535
      {{}, 65534},
  };
  for (const auto& [packet, checksum] : cases) EXPECT_EQ(zk_checksum(packet), checksum) << packet.size();
}

TEST(Zkteco, FirstConnectFrame) {
  // Bytes 8-9 carry the code 1000 as E8 03, bytes 10-11 the checksum, and the last four the
  // session and reply identifier, both 0.
  auto frame = zk_frame(zk::kConnect, 0, zk::kFirstReplyId, {});
  EXPECT_EQ(frame,
            (Bytes{0x50, 0x50, 0x82, 0x7D, 0x08, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x17, 0xFC, 0x00, 0x00, 0x00, 0x00}));
}

TEST(Zkteco, ReplyIdentifiersAdvance) {
  // Identifiers wrap after 0xFFFD: both 0xFFFE and 0xFFFF step to 0.
  EXPECT_EQ(zk_next_reply_id(0xFFFE), 0);
  EXPECT_EQ(zk_next_reply_id(0), 1);
  EXPECT_EQ(zk_next_reply_id(0xFFFD), 0xFFFE);
  EXPECT_EQ(zk_next_reply_id(0xFFFF), 0);
}

TEST(Zkteco, CommKeyVectors) {
  struct Case {
    std::uint32_t password;
    std::uint16_t session;
    std::array<std::uint8_t, 4> key;
  };
  // Keys for a password and session; the last two take the largest values, and 0x80000000 with
  // session 1 gives the same key as 0 with session 0.
  const Case cases[] = {
      {0, 0, {0x61, 0x7D, 0x32, 0x79}},
      {0, 0x1234, {0x61, 0x7D, 0x32, 0x6B}},
      {1, 0, {0x61, 0xFD, 0x32, 0x79}},
      {123456, 0x1234, {0x26, 0x7F, 0x32, 0xEB}},
      {0xFFFFFFFF, 0xFFFF, {0x61, 0x7D, 0x32, 0x86}},  // the addition wraps
      {0x80000000, 1, {0x61, 0x7D, 0x32, 0x79}},
  };
  for (const auto& c : cases) EXPECT_EQ(zk_comm_key(c.password, c.session), c.key) << c.password << " " << c.session;
}

// One command as the terminal received it: code, session and reply identifier from the packet, and
// the bytes after its first 8.
struct Command {
  std::uint16_t code, session, reply_id;
  Bytes data;
};

// Reply code 0: a reply whose header announces 7 bytes.
constexpr std::uint16_t kBadLength = 0;
// The session every scripted reply carries, which the gate's later commands are expected to
// repeat.
constexpr std::uint16_t kSession = 0x1234;

// Answers commands with the scripted codes, then records any further command
// without answering it.
class Terminal {
 public:
  // Members are built in declaration order and fake_ is declared last, so replies_ is set before
  // fake_ can call serve.
  explicit Terminal(std::vector<std::uint16_t> replies)
      : replies_(std::move(replies)), fake_([this](Peer& peer, int) { serve(peer); }) {}
  std::uint16_t port() const { return fake_.port(); }
  std::vector<Command> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  void serve(Peer& peer) {
    // i counts commands, so the i-th command gets the i-th scripted reply.
    for (std::size_t i = 0;; ++i) {
      auto header = peer.read(8);
      if (!header) return;
      // Header bytes 4-5 give the packet length, little-endian; a bare command is 8 bytes of code,
      // checksum, session and identifier.
      std::size_t length = (*header)[4] | ((*header)[5] << 8);
      auto packet = peer.read(length);
      if (!packet) return;
      auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>((*packet)[at] | ((*packet)[at + 1] << 8)); };
      {
        std::lock_guard lock(mutex_);
        // Taken under the lock, as commands() may read the list from the test thread while this
        // one serves.
        commands_.push_back({u16(0), u16(4), u16(6), Bytes(packet->begin() + 8, packet->end())});
      }
      if (i >= replies_.size()) continue;
      if (replies_[i] == kBadLength) {
        // A header announcing 7 bytes, then 7 zero bytes: one short of the 8 a reply needs for
        // code, checksum, session and identifier.
        peer.write(Bytes{0x50, 0x50, 0x82, 0x7D, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        continue;
      }
      std::uint16_t code = replies_[i];
      // The checksum bytes stay 0, the session is kSession, and bytes 6-7 of the command come back
      // as the reply identifier.
      peer.write(Bytes{0x50, 0x50, 0x82, 0x7D, 8, 0, 0, 0, static_cast<std::uint8_t>(code),
                       static_cast<std::uint8_t>(code >> 8), 0, 0, kSession & 0xFF, kSession >> 8, (*packet)[6],
                       (*packet)[7]});
    }
  }

  std::vector<std::uint16_t> replies_;
  std::mutex mutex_;
  std::vector<Command> commands_;
  TcpFake fake_;
};

TEST(Zkteco, DoorExchanges) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> replies;
    std::uint32_t pulse_ms;
    std::vector<std::uint16_t> commands;
    std::string error;  // empty: success
  };
  // A 2005 reply to 1000 brings a 1102 carrying the key, while 2000 skips it; 1001 follows 31 even
  // when 31 is refused, and its own reply is not judged.
  const Case cases[] = {
      {"no key set: no authenticate", {2000, 2000, 2000}, 1000, {1000, 31, 1001}, ""},
      {"key proved", {2005, 2000, 2000, 2000}, 150, {1000, 1102, 31, 1001}, ""},
      {"key refused", {2005, 2005}, 1000, {1000, 1102}, "the terminal refused its COMM Key (password)"},
      {"connect refused", {4000}, 1000, {1000}, "the terminal refused to connect (4000)"},
      {"unlock refused: exit still said",
       {2000, 4001, 2000},
       1000,
       {1000, 31, 1001},
       "the terminal refused to open (4001)"},
      {"a bad reply length", {kBadLength}, 1000, {1000}, "unexpected answer from the terminal"},
      {"the exit's outcome is ignored", {2000, 2000, kBadLength}, 1000, {1000, 31, 1001}, ""},
  };
  for (const auto& c : cases) {
    Terminal terminal(c.replies);
    GateApp gate;
    auto answer = gate.open(
        {{"kind", "zkteco"}, {"host", "127.0.0.1"}, {"port", terminal.port()}, {"password", 123456}}, c.pulse_ms);
    EXPECT_EQ(answer.ok ? "" : answer.value.get<std::string>(), c.error) << c.name;
    std::vector<std::uint16_t> codes;
    for (const auto& command : terminal.commands()) codes.push_back(command.code);
    EXPECT_EQ(codes, c.commands) << c.name;
    // The pulse length travels in the 31 command, and no case records a sleep on the gate's side.
    EXPECT_TRUE(gate.sleeps.empty()) << c.name;
  }
}

TEST(Zkteco, CommandsCarrySessionKeyAndUnits) {
  Terminal terminal({2005, 2000, 2000, 2000});
  GateApp gate;
  auto answer =
      gate.open({{"kind", "zkteco"}, {"host", "127.0.0.1"}, {"port", terminal.port()}, {"password", 123456}}, 1000);
  ASSERT_TRUE(answer.ok) << answer.value;
  auto commands = terminal.commands();
  ASSERT_EQ(commands.size(), 4u);
  // The connect goes out with session 0; every later command carries the session from the
  // connect's reply.
  const std::uint16_t sessions[] = {0, kSession, kSession, kSession};
  for (std::uint16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(commands[i].reply_id, i);  // the echoed identifier plus one; 0 first
    EXPECT_EQ(commands[i].session, sessions[i]);
  }
  EXPECT_EQ(commands[0].data, Bytes{});
  EXPECT_EQ(commands[1].data, (Bytes{0x26, 0x7F, 0x32, 0xEB}));  // key 123456 for session 0x1234
  EXPECT_EQ(commands[2].data, (Bytes{0x0A, 0x00, 0x00, 0x00}));  // 1000 ms: 10 units
  EXPECT_EQ(commands[3].data, Bytes{});
}

TEST(Zkteco, ShortPulseUnlocksForOneUnit) {
  Terminal terminal({2000, 2000, 2000});
  GateApp gate;
  auto answer = gate.open({{"kind", "zkteco"}, {"host", "127.0.0.1"}, {"port", terminal.port()}, {"password", 0}}, 150);
  ASSERT_TRUE(answer.ok) << answer.value;
  ASSERT_EQ(terminal.commands().size(), 3u);
  // 150 ms gives one unit, where 1000 ms gives ten.
  EXPECT_EQ(terminal.commands()[1].data, (Bytes{0x01, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace tarvo::gate
