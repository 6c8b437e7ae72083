// Doors of C3 panels through gate_open: the door command, the retry on a
// fresh connection, closing or keeping the connection, and the clock of a
// panel opened before the gym's offset is known.
#include <gtest/gtest.h>

#include "c3/records.h"
#include "support.h"

namespace tarvo::c3 {
namespace {

using testing::c3_gate;
using testing::FakePanel;
using testing::key_of;
using testing::panel_json;
using testing::PanelAnswer;
using testing::PanelApp;
using testing::PanelRequest;

// The pulse is rounded up to whole seconds, at least 1 and at most 10: 1001 ms gives 2 and 60000
// ms gives 10. It is sent as the fourth of the five data bytes, after door 3.
TEST(Door, PulseInWholeSeconds) {
  const std::pair<std::uint32_t, std::uint8_t> cases[] = {{0, 1},    {100, 1},  {1000, 1},
                                                          {1001, 2}, {1500, 2}, {60000, 10}};
  for (auto [pulse_ms, seconds] : cases) {
    FakePanel panel;
    PanelApp app;
    auto answer = app.open(c3_gate(panel.port(), 3), pulse_ms);
    ASSERT_TRUE(answer.ok) << answer.value;
    auto doors = panel.requests_of(command::kControl);
    ASSERT_EQ(doors.size(), 1u) << pulse_ms;
    EXPECT_EQ(doors[0].data, (Bytes{1, 3, 1, seconds, 0})) << pulse_ms;
  }
}

TEST(Door, Outcomes) {
  struct Case {
    const char* name;
    FakePanel::Hook hook;
    std::string gate_password;
    std::string answer;    // empty: opened
    std::string commands;  // what the panel received
    int connections;
  };
  // The first connection's refusal reason is 5 and the retry's is 6. The answer quotes 5, so the
  // first attempt's text is the one reported.
  auto refuse_doors = [](const PanelRequest& r) -> std::optional<PanelAnswer> {
    if (r.command == command::kControl) return PanelAnswer::refuse(r.connection == 1 ? 0x05 : 0x06);
    return std::nullopt;
  };
  // Only the first connection's door command is hung up, so the retry on a second connection opens
  // the door.
  auto first_door_lost = [](const PanelRequest& r) -> std::optional<PanelAnswer> {
    if (r.command == command::kControl && r.connection == 1) return PanelAnswer::hang_up();
    return std::nullopt;
  };
  // Every request is hung up. Each of the two attempts tries a session and then a connection
  // without one, which makes four connections.
  auto hang_up = [](const PanelRequest&) -> std::optional<PanelAnswer> { return PanelAnswer::hang_up(); };
  const Case cases[] = {
      // An unwatched panel's connection is closed with a goodbye.
      {"opened", nullptr, "banana123", "", "118 4 5 2", 1},
      {"retried on a fresh connection", first_door_lost, "banana123", "", "118 4 5 118 4 5 2", 2},
      {"refused twice: the first text", refuse_doors, "banana123", "the panel refused (5)", "118 4 5 118 4 5", 2},
      {"wrong password", nullptr, "apple", "the panel refused its communication password", "118 118", 2},
      // Each attempt tries a session, then a connection without one.
      {"closes at once", hang_up, "banana123", kClosedText, "118 1 118 1", 4},
  };
  for (const auto& c : cases) {
    FakePanel panel("banana123");
    if (c.hook) panel.set_hook(c.hook);
    PanelApp app;
    auto answer = app.open(c3_gate(panel.port(), 1, c.gate_password));
    // An empty expected text means the door opened, so ok must be true exactly then.
    EXPECT_EQ(answer.ok, c.answer.empty()) << c.name;
    if (!c.answer.empty()) {
      EXPECT_EQ(answer.value, c.answer) << c.name;
    }
    EXPECT_EQ(panel.commands(), c.commands) << c.name;
    EXPECT_EQ(panel.connections(), c.connections) << c.name;
  }
}

TEST(Door, UnreachablePanelGivesTheFirstAttemptsText) {
  PanelApp app;
  std::uint16_t port = testing::closed_port();
  auto answer = app.open(c3_gate(port));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, key_of(port) + " refused the connection");
}

// Opening a door without a watch leaves the panel unwatched and offline in the status, and sends
// no event to the shell.
TEST(Door, NothingIsSentBeforeTheFirstWatch) {
  FakePanel panel;
  PanelApp app;
  ASSERT_TRUE(app.open(c3_gate(panel.port())).ok);
  auto status = app.call("c3_status", json::object());
  ASSERT_TRUE(status->ok);
  EXPECT_EQ(status->value, json::parse(R"([{"panel":")" + key_of(panel.port()) +
                                       R"(","watching":false,"online":false,"serial":null,"error":null}])"));
  EXPECT_TRUE(app.shell.events.empty());
}

TEST(Door, ClockWaitsForTheGymsOffset) {
  FakePanel panel;
  PanelApp app;
  app.clock.now = seconds_of(DateTime{2024, 3, 5, 13, 30, 0});
  ASSERT_TRUE(app.open(c3_gate(panel.port())).ok);
  // Before any watch, the gym's offset is unknown, so the panel's clock is left unset rather than
  // set to UTC.
  EXPECT_TRUE(panel.requests_of(command::kSetParameters).empty());  // not set to UTC

  // The watch supplies the offset. The next open then sets the clock once, from the fake clock's
  // time and that offset.
  ASSERT_TRUE(app.watch(json::array(), 60).ok);
  ASSERT_TRUE(app.open(c3_gate(panel.port())).ok);
  auto clocks = panel.requests_of(command::kSetParameters);
  ASSERT_EQ(clocks.size(), 1u);
  EXPECT_EQ(clocks[0].text(), "DateTime=777133800");
}

TEST(Door, WatchedPanelSharesTheWatchersConnection) {
  FakePanel panel("banana123");
  PanelApp app;
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port(), "banana123")})).ok);
  ASSERT_TRUE(testing::eventually([&] { return app.status_of(key_of(panel.port()))["online"] == true; }));
  // The gate's own password is not the panel's: the watch's settings win.
  auto answer = app.open(c3_gate(panel.port(), 2, "stale"));
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(panel.connections(), 1);
  EXPECT_TRUE(panel.requests_of(command::kDisconnect).empty());
  EXPECT_EQ(panel.requests_of(command::kControl).size(), 1u);
}

}  // namespace
}  // namespace tarvo::c3
