// The panel watch: c3_watch and c3_status, the watcher's polls, its events
// and statuses, stopping and restarting, and how it shares a panel with
// gate opening.
#include <gtest/gtest.h>

#include <future>

#include "c3/records.h"
#include "late_link.h"
#include "support.h"

namespace tarvo::c3 {
namespace {

using testing::c3_gate;
using testing::eventually;
using testing::FakePanel;
using testing::key_of;
using testing::panel_json;
using testing::PanelAnswer;
using testing::PanelApp;
using testing::PanelRequest;
using namespace std::chrono_literals;

// Drives the panel watcher end to end through PanelApp against FakePanel instances: each test
// queues log replies on a fake panel or holds one of its commands, calls c3_watch with a panel
// list, and waits with eventually for events or statuses to appear. fixed_record builds binary log
// records and events_of collects the emitted events of one panel. Holding a command freezes a poll
// mid-request, which lets tests check that watch calls, gate openings and other panels' watchers
// go on meanwhile, and that a door command never interleaves with a poll on one connection.
constexpr std::uint32_t kMay1 = ((24 * 372) + (4 * 31)) * 86400u;  // 2024-05-01 00:00:00 packed

// Lays out one 16-byte record of little-endian fields: the card, then 12, then the bytes 4, door,
// event, 1, then the packed time; the first poll test reads these back as card, pin 12, verify 4,
// door, event and inout 1.
Bytes fixed_record(std::uint32_t card, std::uint8_t door, std::uint8_t event, std::uint32_t packed_time) {
  Bytes r;
  // Shifts of 0, 8, 16 and 24 write each value least significant byte first.
  for (std::uint32_t v : {card, 12u})
    for (int s = 0; s < 32; s += 8) r.push_back(static_cast<std::uint8_t>(v >> s));
  r.insert(r.end(), {4, door, event, 1});
  for (int s = 0; s < 32; s += 8) r.push_back(static_cast<std::uint8_t>(packed_time >> s));
  return r;
}

// Every event of every "c3-events" payload of `panel`.
std::vector<json> events_of(PanelApp& app, std::uint16_t port) {
  std::vector<json> out;
  for (const auto& payload : app.events("c3-events")) {
    // Every payload must hold exactly two keys, panel and events.
    EXPECT_EQ(payload.size(), 2u);
    // Payloads of other panels are skipped, so tests with two panels can look at one.
    if (payload["panel"] != key_of(port)) continue;
    for (const auto& e : payload["events"]) out.push_back(e);
  }
  return out;
}

// A status whose online field is anything but true counts as offline.
bool online(PanelApp& app, std::uint16_t port) { return app.status_of(key_of(port))["online"] == true; }

TEST(Watch, BadArgumentsChangeNothing) {
  struct Case {
    json args;
    std::string answer;
  };
  // Each case breaks one rule: a missing key, a map instead of a list, a missing host, a port
  // above 65535, a null or numeric password, a bare string for a panel, or an offset that is
  // fractional or beyond i32.
  const Case cases[] = {
      {{{"utcOffsetMinutes", 0}}, "command c3_watch missing required key panels"},
      {{{"panels", json::array()}}, "command c3_watch missing required key utcOffsetMinutes"},
      {{{"panels", json::object()}, {"utcOffsetMinutes", 0}},
       "invalid args `panels` for command `c3_watch`: invalid type: map, expected a sequence"},
      {{{"panels", {{{"port", 4370}}}}, {"utcOffsetMinutes", 0}},
       "invalid args `panels` for command `c3_watch`: missing field `host`"},
      {{{"panels", {{{"host", "h"}, {"port", 70000}}}}, {"utcOffsetMinutes", 0}},
       "invalid args `panels` for command `c3_watch`: invalid value: integer `70000`, expected u16"},
      {{{"panels", {{{"host", "h"}, {"port", 1}, {"password", nullptr}}}}, {"utcOffsetMinutes", 0}},
       "invalid args `panels` for command `c3_watch`: invalid type: null, expected a string"},
      // The password given is not repeated in the error.
      {{{"panels", {{{"host", "h"}, {"port", 1}, {"password", 654321}}}}, {"utcOffsetMinutes", 0}},
       "invalid args `panels` for command `c3_watch`: invalid type: integer `***`, expected a string"},
      {{{"panels", {"h"}}, {"utcOffsetMinutes", 0}},
       "invalid args `panels` for command `c3_watch`: invalid type: string \"h\", expected struct PanelConfig"},
      {{{"panels", json::array()}, {"utcOffsetMinutes", 1.5}},
       "invalid args `utcOffsetMinutes` for command `c3_watch`: invalid type: floating point `1.5`, expected i32"},
      {{{"panels", json::array()}, {"utcOffsetMinutes", 3000000000u}},
       "invalid args `utcOffsetMinutes` for command `c3_watch`: invalid value: integer `3000000000`, expected i32"},
  };
  // A fresh app per case, so each rejected call is checked against empty state: no panel statuses
  // and no offset kept.
  for (const auto& c : cases) {
    PanelApp app;
    auto answer = app.call("c3_watch", c.args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok) << c.args;
    EXPECT_EQ(answer->value, c.answer) << c.args;
    EXPECT_EQ(app.panels->statuses(), json::array()) << c.args;
    EXPECT_EQ(app.panels->utc_offset(), std::nullopt) << c.args;
  }
}

TEST(Watch, OffsetIsClamped) {
  // Offsets are clamped to the range -840..840 minutes; 2147483647, the top of i32, also ends at
  // 840.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{900, 840}, {-1000, -840}, {840, 840},       {-840, -840},
                                                         {0, 0},     {-300, -300},  {2147483647, 840}};
  // One app takes every case in turn, so each call replaces the offset kept by the one before.
  PanelApp app;
  for (auto [given, kept] : cases) {
    ASSERT_TRUE(app.watch(json::array(), given).ok);
    EXPECT_EQ(app.panels->utc_offset(), kept) << given;
  }
}

TEST(Watch, PollsTheLogAndSendsCardEvents) {
  FakePanel panel("banana123");
  // The first poll gets an empty log; the three records come with the second.
  panel.queue_log({});
  // 29700 s is 8 h 15 min past midnight.
  Bytes two = fixed_record(4711, 1, 27, kMay1 + 29700);  // 08:15:00 local
  // A record with event 255 yields no card event: three records are sent but only two events are
  // expected.
  Bytes status = fixed_record(0, 1, 255, kMay1);
  two.insert(two.end(), status.begin(), status.end());
  Bytes second = fixed_record(0, 2, 0, kMay1 + 29701);
  two.insert(two.end(), second.begin(), second.end());
  panel.queue_log(two);

  PanelApp app;
  // Holding the connect keeps the watcher from reaching the panel, so the answer below shows the
  // status from before any poll.
  panel.hold(command::kConnectSession);
  // The padded password still opens the panel set up with banana123, and offset 60 puts panel time
  // at UTC+1.
  auto answer = app.watch(json::array({panel_json(panel.port(), " banana123 ")}), 60);
  ASSERT_TRUE(answer.ok);
  // Not yet polled.
  EXPECT_EQ(answer.value, json::parse(R"([{"panel":")" + key_of(panel.port()) +
                                      R"(","watching":false,"online":false,"serial":null,"error":null}])"));
  panel.release();
  ASSERT_TRUE(eventually([&] { return events_of(app, panel.port()).size() == 2; }));

  // 08:15:00 at UTC+1 is 07:15:00 UTC.
  const std::int64_t at = seconds_of(DateTime{2024, 5, 1, 7, 15, 0}) * 1000;
  auto events = events_of(app, panel.port());
  EXPECT_EQ(events[0], json::parse(R"({"card":"4711","pin":12,"door":1,"event":27,"inout":1,"verify":4,"at":)" +
                                   std::to_string(at) + R"(,"time":"2024-05-01 08:15:00"})"));
  // That record has card 0; its card field carries its pin, 12.
  EXPECT_EQ(events[1]["card"], "12");
  // The second record is one second later than the first, so at is 1000 ms more.
  EXPECT_EQ(events[1]["at"], at + 1000);

  auto statuses = app.events("c3-status");
  ASSERT_FALSE(statuses.empty());
  // The first status after polling is online, with the serial read from the panel; c3_status then
  // returns that same object in a one-element list.
  EXPECT_EQ(statuses[0].dump(), R"({"panel":")" + key_of(panel.port()) +
                                    R"(","watching":true,"online":true,"serial":"AB12CD34","error":null})");
  EXPECT_EQ(app.call("c3_status", json::object())->value, json::array({statuses[0]}));
  // No malformed frame reached the fake panel.
  EXPECT_EQ(panel.bad_frames(), 0);
}

TEST(Watch, SwitchesToTextRecordsForGood) {
  FakePanel panel;
  // The only binary reply is 24 zero bytes; the two text records follow it.
  panel.queue_log(Bytes(24, 0));
  panel.queue_text("time=2024-05-01 08:15:00,pin=12,cardno=0,eventaddr=1,event=0,inoutstatus=0,verifytype=4");
  // This record has no inoutstatus field, yet its inout is expected as 2.
  panel.queue_text("time=2024-05-01 08:16:00,pin=0,cardno=99,eventaddr=2,event=27,verifytype=4");
  PanelApp app;
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port())})).ok);
  ASSERT_TRUE(eventually([&] { return events_of(app, panel.port()).size() == 2; }));
  auto events = events_of(app, panel.port());
  // cardno=0 makes the pin, 12, the card, as with binary records.
  EXPECT_EQ(events[0]["card"], "12");
  // No offset is given to watch here, and 08:15:00 panel time comes back as 08:15:00 UTC.
  EXPECT_EQ(events[0]["at"], seconds_of(DateTime{2024, 5, 1, 8, 15, 0}) * 1000);
  EXPECT_EQ(events[1]["inout"], 2);
  // One command 11, answered with 24 bytes; command 121 from that same poll on.
  auto commands = panel.commands();
  EXPECT_TRUE(commands.starts_with("118 4 3 11 121 121")) << commands;
  // Command 11 is sent exactly once; later polls use only 121.
  EXPECT_EQ(panel.requests_of(command::kRealTimeLog).size(), 1u);
}

TEST(Watch, ARecordSeenInTwoPollsIsOneEvent) {
  FakePanel panel;
  // The same record is queued for two polls; the watcher must emit it once.
  Bytes swipe = fixed_record(4711, 1, 27, kMay1 + 29700);
  panel.queue_log(swipe);
  panel.queue_log(swipe);
  // 29760 is 29700 plus 60, one minute later.
  panel.queue_log(fixed_record(4711, 1, 27, kMay1 + 29760));
  PanelApp app;
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port())})).ok);
  // Waits until every queued reply is used and a few more polls ran, so a late duplicate would
  // have shown up.
  ASSERT_TRUE(eventually([&] { return panel.queued() == 0 && panel.requests_of(command::kRealTimeLog).size() > 4; }));
  auto events = events_of(app, panel.port());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["time"], "2024-05-01 08:15:00");
  EXPECT_EQ(events[1]["time"], "2024-05-01 08:16:00");
}

TEST(Watch, WithoutAPanelClockTheFirstPollIsDiscarded) {
  FakePanel panel;
  panel.queue_log(fixed_record(1, 1, 27, kMay1));
  panel.queue_log(fixed_record(2, 1, 27, kMay1 + 60));
  PanelApp app;
  // The app clock is set far from the records' 2024 date.
  app.clock.now = seconds_of(DateTime{1999, 12, 31, 23, 0, 0});
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port())})).ok);
  ASSERT_TRUE(eventually([&] { return !events_of(app, panel.port()).empty(); }));
  auto events = events_of(app, panel.port());
  // Card 1 from the first poll is dropped; only card 2 from the second poll is sent.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["card"], "2");
  EXPECT_EQ(events[0]["at"], app.clock.now.load() * 1000);  // the PC's time
  // The watcher never set the panel's clock.
  EXPECT_TRUE(panel.requests_of(command::kSetParameters).empty());
}

// The panel hands out a card in its reply to a poll, and forgets it; the
// reply comes after the read gave up. The connection is kept, and the card
// is the next poll's event.
TEST(Watch, ACardInAReplyThatComesLateIsNotLost) {
  PanelApp app;
  const PanelConfig config{"127.0.0.1", testing::closed_port(), ""};  // no second connection to be had
  // A session is planted by hand in the registry entry, so the watcher uses LateLink instead of
  // dialing the closed port.
  auto entry = app.panels->registry().entry(config);
  auto late = std::make_unique<testing::LateLink>();
  late->logs = {Bytes{}, fixed_record(4711, 1, 27, kMay1 + 29700)};
  late->late = {{1, 1}};  // the second poll's reply
  {
    // The session is filled under the entry's session mutex; clock_set with the current monotonic
    // instant marks the panel clock as set, and generation is copied from the entry.
    std::lock_guard hold(entry->session_mutex);
    entry->session = std::make_unique<C3Session>();
    entry->session->link = std::move(late);
    entry->session->clock_set = true;
    entry->session->clock_instant = app.clock.monotonic();
    entry->session->generation = entry->generation();
  }
  ASSERT_TRUE(app.watch(json::array({panel_json(config.port)})).ok);
  ASSERT_TRUE(eventually([&] { return !events_of(app, config.port).empty(); }));
  auto events = events_of(app, config.port);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["card"], "4711");
  EXPECT_EQ(events[0]["at"], seconds_of(DateTime{2024, 5, 1, 8, 15, 0}) * 1000);
  // The poll that gave up said so; the next one found the panel again.
  std::vector<json> errors;
  // Statuses are read after the card arrived, so the one from the poll that gave up is already
  // among them.
  for (const auto& s : app.events("c3-status")) errors.push_back(s["error"]);
  ASSERT_TRUE(eventually([&] { return online(app, config.port); }));
  EXPECT_NE(std::find(errors.begin(), errors.end(), json(kTimeoutText)), errors.end());
}

TEST(Watch, AnEmptyListStopsEveryWatcher) {
  FakePanel a, b;
  PanelApp app;
  ASSERT_TRUE(app.watch(json::array({panel_json(a.port()), panel_json(b.port())})).ok);
  ASSERT_TRUE(eventually([&] { return online(app, a.port()) && online(app, b.port()); }));
  ASSERT_TRUE(app.watch(json::array()).ok);
  // Stopping finishes in the background; watchers_running falls to zero once each watcher ends.
  ASSERT_TRUE(eventually([&] { return app.panels->watchers_running() == 0; }));
  for (auto* panel : {&a, &b}) {
    auto last = app.events("c3-status");
    json mine;
    // Keeps the last status of this panel, which after stopping shows watching and online false.
    for (const auto& s : last)
      if (s["panel"] == key_of(panel->port())) mine = s;
    EXPECT_EQ(mine.dump(), R"({"panel":")" + key_of(panel->port()) +
                               R"(","watching":false,"online":false,"serial":null,"error":null})");
    // Each panel got exactly one disconnect on stop.
    EXPECT_EQ(panel->requests_of(command::kDisconnect).size(), 1u);
  }
}

TEST(Watch, TheSameListTwiceChangesNothing) {
  FakePanel panel("pw");
  PanelApp app;
  json list = json::array({panel_json(panel.port(), "pw")});
  ASSERT_TRUE(app.watch(list).ok);
  ASSERT_TRUE(eventually([&] { return online(app, panel.port()); }));
  ASSERT_TRUE(app.watch(list).ok);
  // Counts polls after the second call and waits for more, so the watcher is shown still polling
  // on its one connection.
  auto polls = panel.requests_of(command::kRealTimeLog).size();
  ASSERT_TRUE(eventually([&] { return panel.requests_of(command::kRealTimeLog).size() > polls + 2; }));
  // One watcher started, one connection, no disconnect: the repeated list left the running watcher
  // alone.
  EXPECT_EQ(app.panels->watchers_started(), 1u);
  EXPECT_EQ(panel.connections(), 1);
  EXPECT_TRUE(panel.requests_of(command::kDisconnect).empty());
}

TEST(Watch, HostsAreTrimmedIntoOneEntry) {
  FakePanel panel;
  PanelApp app;
  // The host has spaces around it, yet the panel key matches the one for the trimmed host.
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port(), "", " 127.0.0.1 ")})).ok);
  ASSERT_TRUE(eventually([&] { return online(app, panel.port()); }));
  auto answer = app.watch(json::array({panel_json(panel.port())}));
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(answer.value.size(), 1u);
  EXPECT_EQ(answer.value[0]["panel"], key_of(panel.port()));
  // The stored host text changed: the connection is replaced.
  ASSERT_TRUE(
      eventually([&] { return panel.connections() == 2 && panel.requests_of(command::kRealTimeLog).size() > 3; }));
  auto goodbyes = panel.requests_of(command::kDisconnect);
  ASSERT_EQ(goodbyes.size(), 1u);
  // The goodbye went over the first connection, and the watcher itself was not started again.
  EXPECT_EQ(goodbyes[0].connection, 1);
  EXPECT_EQ(app.panels->watchers_started(), 1u);
}

TEST(Watch, AnswersAtOnceWhileAPollWaitsForThePanel) {
  FakePanel panel;
  // The hook answers every connect as accepted, whatever the password.
  panel.set_hook([](const PanelRequest& r) -> std::optional<PanelAnswer> {
    if (r.command == command::kConnectSession) return PanelAnswer::raw(testing::captured::kSessionAccepted);
    return std::nullopt;  // any password will do
  });
  PanelApp app;
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port(), "old")})).ok);
  ASSERT_TRUE(eventually([&] { return online(app, panel.port()); }));
  panel.hold(command::kRealTimeLog);
  // The watcher is now stuck mid-poll inside the panel.
  ASSERT_TRUE(eventually([&] { return panel.waiting() == 1; }));

  // New settings while the watcher holds the session lock.
  auto call = std::async(std::launch::async, [&] { return app.watch(json::array({panel_json(panel.port(), "new")})); });
  // Five seconds bound: watch must return while the poll is still held.
  bool answered = call.wait_for(5s) == std::future_status::ready;
  EXPECT_EQ(panel.waiting(), 1);  // the poll was still waiting
  panel.release();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(call.get().ok);

  // The old connection is closed by the watcher and a new one opened.
  ASSERT_TRUE(eventually([&] { return panel.requests_of(command::kConnectSession).size() == 2; }));
  auto connects = panel.requests_of(command::kConnectSession);
  // The reconnect used the new password.
  EXPECT_EQ(connects[1].text(), "new");
  auto goodbyes = panel.requests_of(command::kDisconnect);
  ASSERT_EQ(goodbyes.size(), 1u);
  // Only the old connection, number 1, got the disconnect.
  EXPECT_EQ(goodbyes[0].connection, 1);
}

TEST(Watch, ADeadPanelHoldsUpNobody) {
  FakePanel dead, alive;
  // Every request to dead is answered by hanging up, but its connect is held first.
  dead.set_hook([](const PanelRequest&) -> std::optional<PanelAnswer> { return PanelAnswer::hang_up(); });
  dead.hold(command::kConnectSession);
  // The watchers' time-outs are far away: only the panel's hold keeps the
  // dead panel's watcher waiting.
  PanelApp app(testing::quick_timing(30000ms));
  ASSERT_TRUE(app.watch(json::array({panel_json(dead.port()), panel_json(alive.port())})).ok);
  ASSERT_TRUE(eventually([&] { return dead.waiting() == 1 && online(app, alive.port()); }));

  // A gate on the live panel opens while the dead panel's watcher is stuck.
  auto opened = app.open(c3_gate(alive.port()));
  EXPECT_TRUE(opened.ok) << opened.value;
  EXPECT_EQ(dead.waiting(), 1);
  // No error is reported while the connect still waits.
  EXPECT_EQ(app.status_of(key_of(dead.port()))["error"], nullptr);

  dead.release();
  // Once released, the hang-up surfaces as kClosedText and the panel goes offline.
  ASSERT_TRUE(eventually([&] { return app.status_of(key_of(dead.port()))["error"] == kClosedText; }));
  EXPECT_EQ(app.status_of(key_of(dead.port()))["online"], false);
  // It keeps trying.
  ASSERT_TRUE(eventually([&] { return dead.connections() >= 6; }));
  EXPECT_EQ(app.status_of(key_of(dead.port()))["watching"], true);
}

TEST(Watch, ADoorCommandWaitsForThePoll) {
  FakePanel panel;
  PanelApp app;
  ASSERT_TRUE(app.watch(json::array({panel_json(panel.port())})).ok);
  ASSERT_TRUE(eventually([&] { return online(app, panel.port()); }));
  panel.hold(command::kRealTimeLog);
  ASSERT_TRUE(eventually([&] { return panel.waiting() == 1; }));
  // Door 2 on the same panel, asked for while the poll is held.
  auto door = std::async(std::launch::async, [&] { return app.open(c3_gate(panel.port(), 2)); });
  std::this_thread::sleep_for(50ms);  // room for a door command to slip in, if it could
  panel.release();
  EXPECT_TRUE(door.get().ok);
  EXPECT_FALSE(panel.interleaved());
  auto commands = panel.commands();
  // The door command must come right after the held poll's command 11 in the recorded sequence, on
  // the single connection.
  auto door_at = commands.find(" 5");
  ASSERT_NE(door_at, std::string::npos);
  EXPECT_TRUE(commands.substr(0, door_at).ends_with(" 11")) << commands;
  EXPECT_EQ(panel.connections(), 1);
}

TEST(Watch, OneWatcherPerPanelThroughStopsAndStarts) {
  FakePanel panel;
  PanelApp app;
  json list = json::array({panel_json(panel.port())});
  // Twenty start and stop pairs with no waiting, so starts race against stops.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(app.watch(list).ok);
    ASSERT_TRUE(app.watch(json::array()).ok);
  }
  ASSERT_TRUE(app.watch(list).ok);
  ASSERT_TRUE(eventually([&] { return online(app, panel.port()) && app.panels->watchers_running() == 1; }));
  // Exactly one watcher remains after the churn.
  EXPECT_EQ(app.panels->watchers_running(), 1u);
  ASSERT_TRUE(app.watch(json::array()).ok);
  ASSERT_TRUE(eventually([&] { return app.panels->watchers_running() == 0; }));
  // After the final stop the panel's status shows watching false.
  EXPECT_EQ(app.status_of(key_of(panel.port()))["watching"], false);
}

}  // namespace
}  // namespace tarvo::c3
