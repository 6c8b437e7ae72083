// Device locks: operations on one device key take turns, other keys run at
// the same time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::Bytes;
using testing::EventLog;
using testing::GateApp;
using testing::modbus_gate;
using testing::Peer;
using testing::TcpFake;

// Serves Write Single Coil requests, logging "{n}:connect", "{n}:on",
// "{n}:off" for connection n before answering. `before_reply` runs before
// each answer.
struct CoilRelay {
  EventLog log;
  std::function<void()> before_reply = [] {};
  TcpFake fake{[this](Peer& peer, int n) {
    log.add(std::to_string(n) + ":connect");
    while (auto request = peer.read(12)) {
      log.add(std::to_string(n) + ((*request)[10] == 0xFF ? ":on" : ":off"));
      before_reply();
      peer.write(*request);  // the echo is the success reply
    }
  }};
};

TEST(DeviceLocks, OneDeviceTakesTurns) {
  CoilRelay relay;
  GateApp gate;
  auto a = std::async(std::launch::async, [&] { return gate.open(modbus_gate(relay.fake.port(), 4), 300); });
  auto b = std::async(std::launch::async, [&] { return gate.open(modbus_gate(relay.fake.port(), 4), 300); });
  EXPECT_TRUE(a.get().ok);
  EXPECT_TRUE(b.get().ok);
  // The second connection is made only after the first pulse has switched off.
  auto events = relay.log.events();
  ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
  EXPECT_LT(relay.log.index_of("1:off"), relay.log.index_of("2:connect")) << ::testing::PrintToString(events);
}

TEST(DeviceLocks, OtherDevicesOverlap) {
  // Each on-switch is answered only once both connections are open (or after
  // 2 s, under the 3 s read time-out): overlapping pulses see each other.
  CoilRelay relay;
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  bool both_seen = true;
  relay.before_reply = [&] {
    std::unique_lock lock(mutex);
    if (waiting < 0) return;  // the meeting is over: off-switches pass
    ++waiting;
    changed.notify_all();
    if (!changed.wait_for(lock, std::chrono::seconds(2), [&] { return waiting >= 2 || waiting < 0; }))
      both_seen = false;
    waiting = -1;
    changed.notify_all();
  };
  GateApp gate;
  auto a = std::async(std::launch::async, [&] { return gate.open(modbus_gate(relay.fake.port(), 5), 100); });
  auto b = std::async(std::launch::async, [&] { return gate.open(modbus_gate(relay.fake.port(), 6), 100); });
  EXPECT_TRUE(a.get().ok);
  EXPECT_TRUE(b.get().ok);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(both_seen);
}

}  // namespace
}  // namespace tarvo::gate
