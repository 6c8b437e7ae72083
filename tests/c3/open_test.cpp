// Opening a panel connection: session and session-less connects (with the
// fallback between them), the serial number, connect failures, and the
// clock rules.
#include <gtest/gtest.h>

#include "c3/panel.h"
#include "c3/records.h"
#include "support.h"

namespace tarvo::c3 {
namespace {

using testing::bytes_of;
using testing::closed_port;
using testing::FakeClock;
using testing::FakePanel;
using testing::PanelAnswer;
using testing::PanelRequest;
using testing::quick_timing;
using namespace std::chrono_literals;

// Builds the panel settings the connect functions take. The host is passed on as given: the
// ConnectFailures cases show an untrimmed host kept exactly as written in error texts.
PanelConfig config_of(std::uint16_t port, std::string password = "", std::string host = "127.0.0.1") {
  return PanelConfig{std::move(host), port, std::move(password)};
}

TEST(Open, Outcomes) {
  using Hook = FakePanel::Hook;
  // Makes a hook that replaces the fake panel's answer for one command only. Every other command
  // gets nullopt, so the fake's default answer stands and a case changes just the step it tests.
  auto on = [](std::uint8_t command, PanelAnswer answer) -> Hook {
    return [=](const PanelRequest& r) -> std::optional<PanelAnswer> {
      if (r.command == command) return answer;
      return std::nullopt;
    };
  };
  // One connect scenario. The fake's password is always "banana123", so given_password alone
  // decides whether the password check passes.
  struct Case {
    const char* name;
    bool sessions;
    std::string given_password;
    Hook hook;
    // Command codes across all connections in arrival order. For example, "118 1 4 3" with two
    // connections means the session connect (118) failed, a second connection made the
    // session-less connect (1), and then the serial read (4) and the clock setting (3) followed.
    std::string commands;  // what the panel received
    int connections;
    std::string error;  // empty: opened
    // 1 after a session connect, 0 after the session-less fallback.
    std::uint16_t mode = 0;
    // Matches the fake panel's default parameter reply, so only the case that makes the serial
    // read fail overrides it.
    std::optional<std::string> serial = "AB12CD34";
    bool clock_set = true;
  };
  // The first case's padded password still opens in session mode even though the fake compares
  // texts exactly, so the password is trimmed before it is sent. Every fallback case needs a
  // second connection.
  const Case cases[] = {
      {"session", true, " banana123 ", nullptr, "118 4 3", 1, "", 1},
      {"no sessions: refused, then without one", false, "banana123", nullptr, "118 1 4 3", 2, "", 0},
      {"other refusal of a session: without one", true, "banana123", on(118, PanelAnswer::refuse(0x05)), "118 1 4 3", 2,
       "", 0},
      {"session answer too short: without one", true, "banana123",
       on(118, PanelAnswer::raw(testing::panel_reply(200, {0x14}))), "118 1 4 3", 2, "", 0},
      {"no answer to a session: without one", true, "banana123", on(118, PanelAnswer::hang_up()), "118 1 4 3", 2, "",
       0},
      {"wrong password, session", true, "apple", nullptr, "118", 1, "the panel refused its communication password"},
      {"wrong password, no sessions", false, "apple", nullptr, "118 1", 2,
       "the panel refused its communication password"},
      {"connect refused", false, "banana123", on(1, PanelAnswer::refuse(0x07)), "118 1", 2,
       "the panel refused to connect (7)"},
      {"connect refused without a reason", false, "banana123", on(1, PanelAnswer::raw(testing::panel_reply(201, {}))),
       "118 1", 2, "the panel refused to connect (0)"},
      {"not a panel", true, "banana123",
       [](const PanelRequest&) -> std::optional<PanelAnswer> { return PanelAnswer::raw(bytes_of("SSH-2.0-x\r\n")); },
       "118 1", 2, "the panel answered something else (is this a C3 panel?)"},
      {"serial not readable", true, "banana123", on(4, PanelAnswer::refuse(0xF3)), "118 4 3", 1, "", 1, std::nullopt},
      {"clock refused", true, "banana123", on(3, PanelAnswer::refuse(0x01)), "118 4 3", 1, "", 1, "AB12CD34", false},
  };
  for (const auto& c : cases) {
    // A fresh panel for each case, so the connection and request counts start at zero.
    FakePanel panel("banana123", c.sessions);
    if (c.hook) panel.set_hook(c.hook);
    FakeClock clock;
    // The offset is 0 minutes, so the clock setting is the fake clock's time unshifted. The
    // connect runs over a real socket on 127.0.0.1.
    auto session = c3_connect(config_of(panel.port(), c.given_password), OpenContext{clock, quick_timing(), 0});
    EXPECT_EQ(panel.commands(), c.commands) << c.name;
    EXPECT_EQ(panel.connections(), c.connections) << c.name;
    // Every request must be a well-formed frame with a correct checksum, including requests sent
    // after a fallback.
    EXPECT_EQ(panel.bad_frames(), 0) << c.name;
    // Failure cases stop here; the remaining fields only describe an opened session.
    if (!c.error.empty()) {
      ASSERT_FALSE(session.ok()) << c.name;
      EXPECT_EQ(session.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(session.ok()) << c.name << ": " << session.error();
    EXPECT_EQ((*session)->session_mode, c.mode) << c.name;
    EXPECT_EQ((*session)->serial, c.serial) << c.name;
    EXPECT_EQ((*session)->clock_set, c.clock_set) << c.name;
  }
}

// The sequence starts at 0xFEFE on the session connect and rises by one per request (0xFEFF, then
// 0xFF00). The session id moves from 0xFEFE to the id given in the panel's acceptance.
TEST(Open, SessionRequestsCarryThePanelsSession) {
  FakePanel panel("banana123");
  FakeClock clock;
  auto session = c3_connect(config_of(panel.port(), "banana123"), OpenContext{clock, quick_timing(), 0});
  ASSERT_TRUE(session.ok()) << session.error();
  auto requests = panel.requests();
  // Exactly three requests: the session connect, the serial read and the clock setting.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header->session_id, 0xFEFE);
  EXPECT_EQ(requests[0].header->sequence, 0xFEFE);
  EXPECT_EQ(requests[0].text(), "banana123");
  EXPECT_EQ(requests[1].header->session_id, testing::captured::kSessionId);
  EXPECT_EQ(requests[1].header->sequence, 0xFEFF);
  EXPECT_EQ(requests[1].text(), "~SerialNumber");
  EXPECT_EQ(requests[2].header->sequence, 0xFF00);
}

TEST(Open, ConnectFailures) {
  // A listener whose only queue place is taken: connects to it hang.
  auto full = platform::net::listen(platform::net::loopback(0), {.backlog = 0, .reuse_address = false});
  ASSERT_TRUE(full.ok()) << full.error();
  auto address = platform::net::local_address(full->handle());
  ASSERT_TRUE(address.ok()) << address.error();
  auto filler = platform::net::connect(*address, 2000ms);
  ASSERT_TRUE(filler.ok()) << filler.error();
  // The port of the full listener; the cases expect a connect to it to time out.
  std::uint16_t hanging = address->port();

  FakePanel silent;
  silent.set_hook([](const PanelRequest&) -> std::optional<PanelAnswer> { return PanelAnswer::silence(); });
  FakePanel closing;
  closing.set_hook([](const PanelRequest&) -> std::optional<PanelAnswer> { return PanelAnswer::hang_up(); });

  // Nothing listens on this port, so connects to it are refused at once.
  std::uint16_t refused = closed_port();
  struct Case {
    PanelConfig config;
    std::string error;
  };
  // The second case shows that the host appears in the message as written, spaces included. The
  // silent panel makes the open wait out the 200 ms I/O time-out, while the closing panel hangs up
  // on the first request.
  const Case cases[] = {
      {config_of(refused), "127.0.0.1:" + std::to_string(refused) + " refused the connection"},
      {config_of(refused, "", " 127.0.0.1 "), " 127.0.0.1 :" + std::to_string(refused) + " refused the connection"},
      {config_of(hanging),
       "no answer from 127.0.0.1:" + std::to_string(hanging) + " (address, cable, or ZKAccess still connected)"},
      {config_of(silent.port()), kTimeoutText},
      {config_of(closing.port()), kClosedText},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    auto session = c3_connect(c.config, OpenContext{clock, quick_timing(200ms), 0});
    ASSERT_FALSE(session.ok()) << c.config.host << ":" << c.config.port;
    EXPECT_EQ(session.error(), c.error);
  }
  // Released only after all cases, so the hanging port stays full throughout.
  filler->reset();
  full->reset();

  FakeClock clock;
  // Names under .invalid never resolve. Only the prefix (the host followed by ": ") is checked,
  // because the rest of the message comes from the resolver and varies by system.
  auto unknown = c3_connect(config_of(4370, "", "no-such-panel.invalid"), OpenContext{clock, quick_timing(), 0});
  ASSERT_FALSE(unknown.ok());
  EXPECT_TRUE(unknown.error().starts_with("no-such-panel.invalid: ")) << unknown.error();
}

// The DateTime values the panel was sent.
std::vector<std::string> clock_settings(const FakePanel& panel) {
  std::vector<std::string> out;
  // Texts of every set-parameters request, in arrival order.
  for (const auto& r : panel.requests_of(command::kSetParameters)) out.push_back(r.text());
  return out;
}

TEST(Clock, SetFromThePcClockAndTheOffset) {
  FakePanel panel;
  FakeClock clock;
  // Worked example: 13:30 UTC plus the 60-minute offset is 14:30 local on 2024-03-05. That packs
  // to ((24 × 372) + (2 × 31) + 4) × 86400 + 52200 = 777133800.
  clock.now = seconds_of(DateTime{2024, 3, 5, 13, 30, 0});  // UTC
  auto session = c3_connect(config_of(panel.port()), OpenContext{clock, quick_timing(), 60});
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(clock_settings(panel), std::vector<std::string>{"DateTime=777133800"});
}

// 1999 lies before the panel calendar's first year, 2000, so there is no packed value. The open
// still succeeds but skips the clock command, which is why the commands stop at "118 4". A later
// explicit c3_set_clock reports the error.
TEST(Clock, APcClockOutOfRangeStillOpens) {
  FakePanel panel;
  FakeClock clock;
  clock.now = seconds_of(DateTime{1999, 6, 1, 12, 0, 0});
  auto session = c3_connect(config_of(panel.port()), OpenContext{clock, quick_timing(), 0});
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_FALSE((*session)->clock_set);
  EXPECT_EQ(panel.commands(), "118 4");
  EXPECT_EQ(c3_set_clock(**session, 0, clock).error(), "the PC's clock is wrong");
}

// Re-clocking follows the monotonic ticks, not the wall time. At 21600 s nothing is sent; at 21601
// s a second setting goes out. An hour of ticks later nothing more is sent, because the interval
// restarts at the last setting. The wall time moves too, so the two settings differ. A single
// connection shows that the cached session is reused.
TEST(Clock, CachedConnectionReclockedAfterSixHours) {
  FakePanel panel;
  FakeClock clock;
  PanelEntry entry(config_of(panel.port()));
  // Held for the whole test, around every c3_open on this entry.
  std::lock_guard hold(entry.session_mutex);
  OpenContext context{clock, quick_timing(), 0};
  ASSERT_TRUE(c3_open(entry, context).ok());
  clock.ticks += 21600;
  clock.now += 21600;
  ASSERT_TRUE(c3_open(entry, context).ok());
  EXPECT_EQ(clock_settings(panel).size(), 1u);  // exactly 6 hours: not yet
  clock.ticks += 1;
  clock.now += 1;
  ASSERT_TRUE(c3_open(entry, context).ok());
  auto settings = clock_settings(panel);
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_NE(settings[0], settings[1]);
  clock.ticks += 3600;
  ASSERT_TRUE(c3_open(entry, context).ok());
  EXPECT_EQ(clock_settings(panel).size(), 2u);  // counted from the last setting
  EXPECT_EQ(panel.connections(), 1);
}

// With no offset (nullopt) there is no local time to send, so clock_set stays false and nothing is
// sent. The next open with offset 60 sets the clock on the same cached connection, giving the same
// 777133800 as SetFromThePcClockAndTheOffset.
TEST(Clock, NotSetBeforeTheOffsetIsKnown) {
  FakePanel panel;
  FakeClock clock;
  clock.now = seconds_of(DateTime{2024, 3, 5, 13, 30, 0});
  PanelEntry entry(config_of(panel.port()));
  std::lock_guard hold(entry.session_mutex);
  auto opened = c3_open(entry, OpenContext{clock, quick_timing(), std::nullopt});
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE((*opened)->clock_set);
  EXPECT_TRUE(clock_settings(panel).empty());
  // Once it is known, the cached connection's clock is set at its next use.
  opened = c3_open(entry, OpenContext{clock, quick_timing(), 60});
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE((*opened)->clock_set);
  EXPECT_EQ(clock_settings(panel), std::vector<std::string>{"DateTime=777133800"});
}

// set_config returns false for identical settings and the cached connection is kept, so the old
// panel sees one connection. Changed settings make the next c3_open end the old connection with
// command 2 and open the new panel from scratch.
TEST(Open, ChangedSettingsReplaceTheCachedConnection) {
  FakePanel old_panel("old"), new_panel("new");
  FakeClock clock;
  PanelEntry entry(config_of(old_panel.port(), "old"));
  std::lock_guard hold(entry.session_mutex);
  OpenContext context{clock, quick_timing(), 0};
  ASSERT_TRUE(c3_open(entry, context).ok());
  EXPECT_FALSE(entry.set_config(config_of(old_panel.port(), "old")));
  ASSERT_TRUE(c3_open(entry, context).ok());
  EXPECT_EQ(old_panel.connections(), 1);

  EXPECT_TRUE(entry.set_config(config_of(new_panel.port(), "new")));
  ASSERT_TRUE(c3_open(entry, context).ok());
  EXPECT_EQ(old_panel.commands(), "118 4 3 2");  // said goodbye
  EXPECT_EQ(new_panel.commands(), "118 4 3");
}

}  // namespace
}  // namespace tarvo::c3
