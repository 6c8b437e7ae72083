// Modbus TCP relays: request bytes, reply judgement, and pulses against a
// libmodbus server.
#include <gtest/gtest.h>

#include "gate/modbus.h"
#include "modbus_server.h"
#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::Bytes;
using testing::CoilWrite;
using testing::GateApp;
using testing::MemoryStream;
using testing::modbus_gate;
using testing::ModbusServer;

// The twelve bytes are the transaction id (high byte first), a zero protocol id, length 6, the
// unit, function 5, the coil address (high byte first), and 0xFF00 for on or 0x0000 for off.
TEST(Modbus, WriteSingleCoilRequests) {
  using R = std::array<std::uint8_t, 12>;
  EXPECT_EQ(modbus_write_coil_request(1, 7, 3, true), (R{0x00, 0x01, 0, 0, 0, 6, 0x07, 0x05, 0x00, 0x03, 0xFF, 0x00}));
  EXPECT_EQ(modbus_write_coil_request(0x1234, 0xFF, 0xABCD, false),
            (R{0x12, 0x34, 0, 0, 0, 6, 0xFF, 0x05, 0xAB, 0xCD, 0x00, 0x00}));
}

// Every case answers a write_coil to unit 1, coil 3. The reply's transaction and unit are not
// compared, only its function byte and what follows.
TEST(Modbus, RepliesAreJudgedOnTheirBody) {
  struct Case {
    const char* name;
    Bytes reply;
    std::string error;                       // empty: success
    std::optional<std::size_t> unread = {};  // bytes left on the stream afterwards
  };
  // A length of 0 is rejected before the body is read, so of its ten bytes only the seven-byte
  // header is consumed and three stay unread. A function byte of 0x85 marks an exception, whose
  // code reads as 0 when the reply ends before it.
  const Case cases[] = {
      {"echo", {0, 1, 0, 0, 0, 6, 1, 0x05, 0, 3, 0xFF, 0}, "", 0},
      {"other unit and transaction", {0x99, 0x99, 0, 0, 0, 6, 9, 0x05, 0, 8, 0, 0}, ""},
      {"exception with code", {0, 1, 0, 0, 0, 3, 1, 0x85, 0x02}, "relay refused (Modbus exception 2)"},
      {"exception without code", {0, 1, 0, 0, 0, 2, 1, 0x85}, "relay refused (Modbus exception 0)"},
      {"length 0 reads no further", {0, 1, 0, 0, 0, 0, 1, 0x05, 0, 3}, "unexpected answer from the relay", 3},
      {"no body", {0, 1, 0, 0, 0, 1, 1}, "unexpected answer from the relay"},
      {"another function", {0, 1, 0, 0, 0, 6, 1, 0x06, 0, 3, 0xFF, 0}, "unexpected answer from the relay"},
      {"shorter than announced",
       {0, 1, 0, 0, 0, 6, 1, 0x05, 0},
       "the connection was closed before the whole answer arrived"},
  };
  for (const auto& c : cases) {
    MemoryStream stream(c.reply);
    ModbusSession session(stream);
    auto result = session.write_coil(1, 3, true);
    EXPECT_EQ(result.ok() ? "" : result.error(), c.error) << c.name;
    if (c.unread) {
      EXPECT_EQ(stream.unread(), *c.unread) << c.name;
    }
  }
}

TEST(Modbus, BodiesAreCappedAt256Bytes) {
  // Bytes 4 and 5 announce 0x012C, that is 300, but the body read is limited to 256 bytes.
  const std::array<std::uint8_t, 7> header = {0, 1, 0, 0, 0x01, 0x2C, 1};  // length 300
  EXPECT_EQ(modbus_body_length(header), 256u);
}

TEST(Modbus, PulseWritesOnThenOffOverOneConnection) {
  ModbusServer relay;
  GateApp gate;
  // The spaces around the host do not stop the connection. The two writes go to the same unit and
  // coil with transactions 1 and 2, and the coil is left off.
  auto answer = gate.open(modbus_gate(relay.port(), 3, 7, "  127.0.0.1 "));
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(relay.writes(), (std::vector<CoilWrite>{{1, 7, 5, 3, 0xFF00}, {2, 7, 5, 3, 0x0000}}));
  EXPECT_FALSE(relay.coil(3));
}

TEST(Modbus, ExceptionRepliesAreRefusals) {
  // The server maps only 16 coils, so libmodbus answers coil 100 with exception 2 and the gate
  // sends nothing after the on.
  ModbusServer relay(16);  // coil 100 is out of its range
  GateApp gate;
  auto answer = gate.open(modbus_gate(relay.port(), 100));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "relay refused (Modbus exception 2)");
  EXPECT_EQ(relay.writes().size(), 1u);  // no off after a failed on
}

TEST(Modbus, SilentUnitTimesOutWithoutOff) {
  // Requests to unit 9 are recorded but never answered, so reading the on's reply times out.
  // Neither the pulse wait nor an off follows.
  ModbusServer relay(16, 9);
  GateApp gate;
  auto answer = gate.open(modbus_gate(relay.port(), 3, 9));
  EXPECT_FALSE(answer.ok);
  // The system's text for a wait that ran out ("Connection timed out" on Linux).
  EXPECT_EQ(answer.value, platform::net::error_text(platform::net::timeout_error()));
  EXPECT_EQ(relay.writes().size(), 1u);
  EXPECT_TRUE(gate.sleeps.empty());
}

TEST(Modbus, RefusedConnectionNamesTheAddress) {
  auto port = testing::closed_port();
  // The system's text for a refused connection ("Connection refused" on Linux).
  std::error_code refused;
  // Confirms that this system refuses the closed port, and keeps that error so the expected text
  // uses the platform's own wording.
  ASSERT_FALSE(platform::net::connect(platform::net::loopback(port), std::chrono::seconds(2), {}, &refused));
  ASSERT_TRUE(platform::net::refused(refused)) << refused.message();
  GateApp gate;
  auto answer = gate.open(modbus_gate(port));
  // The error text is prefixed with the host and port it tried.
  EXPECT_EQ(answer.value, "127.0.0.1:" + std::to_string(port) + ": " + platform::net::error_text(refused));
}

}  // namespace
}  // namespace tarvo::gate
