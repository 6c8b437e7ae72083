// Frames and single requests: CRC-16/ARC, request layout against frames
// captured from real panels, the reading of replies, and what a request
// makes of a reply.
#include <gtest/gtest.h>

#include "c3/records.h"
#include "c3/session.h"
#include "late_link.h"
#include "support.h"

namespace tarvo::c3 {
namespace {

using testing::bytes_of;
using testing::hex;
using testing::LateLink;
using testing::MemoryLink;
namespace captured = testing::captured;

TEST(Frame, CrcVectors) {
  EXPECT_EQ(crc16(bytes_of("123456789")), 0xBB3D);  // the CRC-16/ARC check value
  EXPECT_EQ(crc16({}), 0x0000);
  EXPECT_EQ(crc16(hex("01c804001420fefe")), 0x5E4C);
}

TEST(Frame, RequestsMatchCapturedFrames) {
  EXPECT_EQ(request_frame(command::kConnectSession, SessionHeader{0xFEFE, 0xFEFE}, bytes_of("banana123")),
            captured::kSessionConnect);
  // A session-less request has no header and counts only its data.
  EXPECT_EQ(request_frame(command::kConnect, std::nullopt, {}), hex("aa01010000503c55"));
}

TEST(Frame, SessionHeaderCountsInTheLength) {
  auto frame = request_frame(command::kGetParameters, SessionHeader{0x1234, 7}, bytes_of("~SerialNumber"));
  ASSERT_EQ(frame.size(), 5u + 17 + 3);
  EXPECT_EQ(frame[3] | (frame[4] << 8), 17);
  EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 9), (Bytes{0x34, 0x12, 0x07, 0x00}));
  EXPECT_EQ(std::string(frame.begin() + 9, frame.end() - 3), "~SerialNumber");
}

TEST(Frame, ReadingReplies) {
  // The captured acceptance, with its CRC bytes altered one at a time.
  Bytes good = captured::kSessionAccepted;  // CRC 4c 5e
  auto with_crc = [&](std::uint8_t low, std::uint8_t high) {
    Bytes b = good;
    b[b.size() - 3] = low;
    b[b.size() - 2] = high;
    return b;
  };
  struct Case {
    const char* name;
    Bytes input;
    std::string error;  // empty: read
  };
  const Case cases[] = {
      {"intact", good, ""},
      {"high CRC byte wrong", with_crc(0x4c, 0x00), ""},
      {"low CRC byte wrong", with_crc(0x00, 0x5e), ""},
      {"both CRC bytes wrong", with_crc(0x5e, 0x4c), "the panel's answer was damaged"},
      {"not a panel", bytes_of("HTTP/1.1 400 Bad Request\r\n"),
       "the panel answered something else (is this a C3 panel?)"},
      {"no end byte", hex("aa01c804001420fefe4c5e56"), "the panel's answer was cut off"},
      {"ends early", hex("aa01c804001420"), kClosedText},
      {"nothing", {}, kClosedText},
  };
  for (const auto& c : cases) {
    MemoryLink link(c.input);
    auto reply = read_reply(link);
    if (c.error.empty()) {
      ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error();
      EXPECT_EQ(reply->code, 0xC8) << c.name;
      EXPECT_EQ(reply->payload, hex("1420fefe")) << c.name;
    } else {
      ASSERT_FALSE(reply.ok()) << c.name;
      EXPECT_EQ(reply.error(), c.error) << c.name;
    }
  }
}

// A session over a memory link whose input is the given replies.
C3Session memory_session(Bytes replies, std::uint16_t mode, MemoryLink** link) {
  auto memory = std::make_unique<MemoryLink>(std::move(replies));
  *link = memory.get();
  C3Session s;
  s.link = std::move(memory);
  s.session_mode = mode;
  s.session_id = 0x2014;
  s.sequence = 0xFFFF;
  return s;
}

Bytes reply(std::uint8_t code, const Bytes& payload) { return testing::panel_reply(code, payload); }

TEST(Request, WhatARequestMakesOfItsReply) {
  struct Case {
    const char* name;
    std::uint16_t mode;
    Bytes reply;
    Result<Bytes> expected;
  };
  const Bytes ten = {0x14, 0x20, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6};
  const Case cases[] = {
      {"session echo stripped", 1, reply(200, ten), Bytes{1, 2, 3, 4, 5, 6}},
      {"short reply kept whole", 1, reply(200, {7, 8, 9}), Bytes{7, 8, 9}},
      {"a bare echo leaves nothing", 1, reply(200, {0x14, 0x20, 0xFF, 0xFF}), Bytes{}},
      {"no session, nothing stripped", 0, reply(200, ten), ten},
      {"refused password", 1, reply(201, {0x14, 0x20, 0xFF, 0xFF, 0xF2}),
       err("the panel refused its communication password")},
      {"unknown command", 0, reply(201, {0xF3}), err("the panel does not know this command")},
      {"other refusal", 0, reply(201, {0x01, 0x05}), err("the panel refused (5)")},
      {"refusal without a reason", 0, reply(201, {}), err("the panel refused (0)")},
  };
  for (const auto& c : cases) {
    MemoryLink* link = nullptr;
    C3Session session = memory_session(c.reply, c.mode, &link);
    auto got = c3_request(session, command::kRealTimeLog);
    ASSERT_EQ(got.ok(), c.expected.ok()) << c.name;
    if (got.ok()) {
      EXPECT_EQ(*got, *c.expected) << c.name;
    } else {
      EXPECT_EQ(got.error(), c.expected.error()) << c.name;
    }
  }
}

TEST(Request, SequenceAdvancesAndWraps) {
  MemoryLink* link = nullptr;
  C3Session session = memory_session({}, 1, &link);
  (void)c3_exchange(session, command::kRealTimeLog);  // written, then the read fails
  (void)c3_exchange(session, command::kRealTimeLog);
  EXPECT_EQ(session.sequence, 1);
  Bytes expected = request_frame(11, SessionHeader{0x2014, 0xFFFF}, {});
  Bytes second = request_frame(11, SessionHeader{0x2014, 0x0000}, {});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(link->written, expected);
}

// A session without a session header over a link whose replies may come
// late.
C3Session late_session(LateLink** link) {
  auto late = std::make_unique<LateLink>();
  *link = late.get();
  C3Session s;
  s.link = std::move(late);
  s.clock_set = true;
  return s;
}

TEST(Request, AReplyThatComesLateIsReadBeforeTheNextOnesAndKept) {
  const Bytes record = Bytes(16, 7), next = Bytes(16, 8);
  LateLink* link = nullptr;
  C3Session session = late_session(&link);
  link->logs = {record, next};
  link->late = {{0, 1}};

  auto first = c3_request(session, command::kRealTimeLog);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), kTimeoutText);
  EXPECT_FALSE(session.broken);
  // A door command meanwhile reads the log's reply out of the way first,
  // then its own; the records wait for the watcher.
  ASSERT_TRUE(c3_control_output(session, 1, 1));
  ASSERT_EQ(session.late_logs.size(), 1u);
  EXPECT_EQ(session.late_logs[0].command, command::kRealTimeLog);
  EXPECT_EQ(session.late_logs[0].payload, record);
  EXPECT_TRUE(session.late_logs[0].clock_set);
  // Still in step: the next poll gets its own reply.
  auto second = c3_request(session, command::kRealTimeLog);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, next);
  EXPECT_EQ(link->commands, (std::vector<int>{11, 5, 11}));
}

TEST(Request, HowLongALateReplyIsWaitedFor) {
  struct Case {
    const char* name;
    int late;                        // reads that time out before the reply comes
    std::optional<std::size_t> cut;  // only that many of its bytes come
    bool broken;
    std::vector<int> commands;
  };
  const Case cases[] = {
      // Its own read and the catch-up of two more requests give up first.
      {"comes at the last wait", 1 + kLateWaits, std::nullopt, false, {11, 5}},
      {"never comes", 100, std::nullopt, true, {11}},
      {"cut off in the middle", 0, 7, true, {11, 5}},
  };
  for (const auto& c : cases) {
    LateLink* link = nullptr;
    C3Session session = late_session(&link);
    link->logs = {Bytes(16, 7)};
    link->late = {{0, c.late}};
    if (c.cut) link->cut = {{0, *c.cut}};
    EXPECT_FALSE(c3_request(session, command::kRealTimeLog).ok()) << c.name;
    for (int attempt = 0; attempt <= kLateWaits && !c3_control_output(session, 1, 1); ++attempt) {
    }
    EXPECT_EQ(session.broken.has_value(), c.broken) << c.name;
    EXPECT_EQ(session.late_logs.size(), c.broken ? 0u : 1u) << c.name;
    EXPECT_EQ(link->commands, c.commands) << c.name;
  }
}

TEST(Request, DoorCommandData) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {10, 10}};
  for (auto [seconds, sent] : cases) {
    MemoryLink* link = nullptr;
    C3Session session = memory_session(reply(200, {}), 0, &link);
    ASSERT_TRUE(c3_control_output(session, 3, seconds).ok());
    EXPECT_EQ(link->written, request_frame(command::kControl, std::nullopt, Bytes{1, 3, 1, sent, 0})) << +seconds;
  }
}

TEST(Request, SerialFromParameters) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"~ZKFPVersion=10,~SerialNumber=AB12CD34,LockCount=4", "AB12CD34"},
      {"~SerialNumber = AB12 \r\n~SerialNumber=CD34\t", "CD34"},  // trimmed; the later one wins
      {"SerialNumber=AB12,~SerialNumber", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [reply, serial] : cases) EXPECT_EQ(serial_of(bytes_of(reply)), serial) << reply;
}

}  // namespace
}  // namespace tarvo::c3
