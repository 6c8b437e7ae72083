// The command bridge: name matching, argument kinds and their texts, the
// synchronous and asynchronous arms, and exactly-once answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/app.h"
#include "host/host.h"
#include "platform/system.h"
#include "support/fakes.h"
#include "tray/labels.h"

namespace tarvo {
namespace {

using bridge::Args;
using bridge::Command;
using bridge::CommandResult;
using bridge::Mode;
using testing::Answer;
using testing::TestApp;

// Bodies for a table of our own, one per argument kind, answering what they took.
CommandResult take_text(Args& a) {
  // TRY binds v on success; otherwise the body ends with the argument's rejection, which becomes
  // the answer the table test compares.
  TRY(v, a.text("value"));
  return json(v);
}
CommandResult take_flag(Args& a) {
  // A missing key and a null value both give an empty optional, which is answered as "absent".
  TRY(v, a.optional_bool("flag"));
  return v ? json(*v) : json("absent");
}
CommandResult take_port(Args& a) {
  TRY(v, a.u16("port"));
  return json(v);
}
CommandResult take_optional_port(Args& a) {
  TRY(v, a.optional_u16("port"));
  return v ? json(*v) : json("absent");
}
CommandResult take_pulse(Args& a) {
  TRY(v, a.u32("pulseMs"));
  return json(v);
}
CommandResult take_offset(Args& a) {
  TRY(v, a.i32("offset"));
  return json(v);
}
// Only the length is answered, so the quarter-million-byte receipt comes back as a single number.
CommandResult take_bytes(Args& a) {
  TRY(v, a.bytes("data"));
  return json(v.size());
}
// first is read before second, so a call that lacks first is refused on first even when second is
// also wrong.
CommandResult take_two(Args& a) {
  TRY(first, a.text("first"));
  TRY(second, a.u32("second"));
  return json(first + std::to_string(second));
}
// Every call waits until `parties` calls are inside their bodies at once:
// they can only all succeed if the pool runs them concurrently.
struct Meeting {
  std::mutex mutex;
  std::condition_variable all_here;
  // Shared by every meet_async call in the program and never reset, so only one test can count
  // arrivals from zero.
  unsigned arrived = 0;
} meeting;
// Each call counts itself in and wakes the others, then waits up to five seconds for the count to
// reach parties. If the pool ran the calls one after another, the first would time out and report
// how many it saw.
CommandResult meet_async(Args& a) {
  TRY(parties, a.u32("parties"));
  std::unique_lock lock(meeting.mutex);
  ++meeting.arrived;
  meeting.all_here.notify_all();
  // The predicate form rechecks after spurious wakeups, so false means the five seconds ran out
  // with the count still short.
  if (!meeting.all_here.wait_for(lock, std::chrono::seconds(5), [&] { return meeting.arrived >= parties; }))
    return err("only " + std::to_string(meeting.arrived) + " calls ran at once");
  return json(true);
}
CommandResult throwing_async(Args&) { throw std::runtime_error("relay on fire"); }
// A thrown int carries no message, so the bridge's answer can only say that the task panicked.
CommandResult throwing_silent(Args&) { throw 42; }
CommandResult failing_async(Args&) { return err("the device did not answer"); }
CommandResult throwing_sync(Args&) { throw std::runtime_error("boom"); }

// async_take_pulse reuses take_pulse in async mode, so the same argument check runs inside the
// task instead of inside the call.
constexpr Command kTable[] = {
    {"take_text", Mode::sync, take_text},
    {"take_flag", Mode::sync, take_flag},
    {"take_port", Mode::sync, take_port},
    {"take_optional_port", Mode::sync, take_optional_port},
    {"take_pulse", Mode::sync, take_pulse},
    {"take_offset", Mode::sync, take_offset},
    {"take_bytes", Mode::sync, take_bytes},
    {"take_two_args", Mode::sync, take_two},
    {"async_take_pulse", Mode::async, take_pulse},
    {"meet_async", Mode::async, meet_async},
    {"throwing_async", Mode::async, throwing_async},
    {"throwing_silent", Mode::async, throwing_silent},
    {"failing_async", Mode::async, failing_async},
    {"throwing_sync", Mode::sync, throwing_sync},
};

// An empty optional from t.call means kTable had no such name. That fails the test, and a default
// Answer lets the caller carry on.
Answer call(TestApp& t, std::string_view name, const json& args) {
  auto answer = t.call(name, args, kTable);
  EXPECT_TRUE(answer.has_value()) << name << " was not handled";
  return answer.value_or(Answer{});
}

// Matching is exact: a near miss, an extra character, an unknown name or the empty name is not
// handled.
TEST(Bridge, NamesOutsideTheTableAreNotHandled) {
  TestApp t;
  for (std::string_view name : {"gate_opens", "take_tex", "take_textt", "seven77", "twenty_one_chars_long", ""})
    EXPECT_FALSE(t.call(name, json::object(), kTable).has_value()) << name;
  EXPECT_NE(bridge::find_command(kTable, "take_text"), nullptr);
  EXPECT_EQ(bridge::find_command(kTable, "take_text_"), nullptr);
}

TEST(Bridge, ArgumentKindsAcceptAndRefuseWithTheBridgeTexts) {
  struct Case {
    const char* command;
    json args;
    bool ok;
    json expected;  // the value, or the rejection text
  };
  // Integer kinds enforce their ranges: u16 takes 65535 but not 70000, u32 takes 4294967295 but
  // not 4294967296 or -1, and i32 takes -2147483648 but not 2147483648. A float is refused for an
  // integer kind, and each text quotes the offending value.
  const Case cases[] = {
      {"take_text", {{"value", "héllo"}}, true, "héllo"},
      {"take_text", json::object(), false, "command take_text missing required key value"},
      {"take_text",
       {{"value", nullptr}},
       false,
       "invalid args `value` for command `take_text`: invalid type: null, expected a string"},
      {"take_text",
       {{"value", 5}},
       false,
       "invalid args `value` for command `take_text`: invalid type: integer `5`, expected a string"},
      {"take_flag", json::object(), true, "absent"},
      {"take_flag", {{"flag", nullptr}}, true, "absent"},
      {"take_flag", {{"flag", false}}, true, false},
      {"take_flag",
       {{"flag", "yes"}},
       false,
       "invalid args `flag` for command `take_flag`: invalid type: string \"yes\", expected a boolean"},
      {"take_port", {{"port", 65535}}, true, 65535},
      {"take_port",
       {{"port", 70000}},
       false,
       "invalid args `port` for command `take_port`: invalid value: integer `70000`, expected u16"},
      {"take_port",
       {{"port", nullptr}},
       false,
       "invalid args `port` for command `take_port`: invalid type: null, expected u16"},
      {"take_optional_port", {{"port", nullptr}}, true, "absent"},
      {"take_optional_port", json::object(), true, "absent"},
      {"take_optional_port", {{"port", 80}}, true, 80},
      {"take_optional_port",
       {{"port", -1}},
       false,
       "invalid args `port` for command `take_optional_port`: invalid value: integer `-1`, expected u16"},
      {"take_pulse", {{"pulseMs", 4294967295u}}, true, 4294967295u},
      {"take_pulse",
       {{"pulseMs", 500.5}},
       false,
       "invalid args `pulseMs` for command `take_pulse`: invalid type: floating point `500.5`, expected u32"},
      {"take_pulse",
       {{"pulseMs", -1}},
       false,
       "invalid args `pulseMs` for command `take_pulse`: invalid value: integer `-1`, expected u32"},
      {"take_pulse",
       {{"pulseMs", 4294967296u}},
       false,
       "invalid args `pulseMs` for command `take_pulse`: invalid value: integer `4294967296`, expected u32"},
      {"take_offset", {{"offset", -2147483648LL}}, true, -2147483648LL},
      {"take_offset",
       {{"offset", 2147483648LL}},
       false,
       "invalid args `offset` for command `take_offset`: invalid value: integer `2147483648`, expected i32"},
      {"take_bytes", {{"data", {0, 255, 7}}}, true, 3},
      {"take_bytes",
       {{"data", {0, 256}}},
       false,
       "invalid args `data` for command `take_bytes`: invalid value: integer `256`, expected u8"},
      {"take_bytes",
       {{"data", "AAEC"}},
       false,
       "invalid args `data` for command `take_bytes`: invalid type: string \"AAEC\", expected a sequence"},
      // Arguments are taken in order: the first failure is the answer.
      {"take_two_args", {{"second", "x"}}, false, "command take_two_args missing required key first"},
      {"take_two_args", {{"first", "a"}, {"second", 2}, {"extra", true}}, true, "a2"},
  };
  // One TestApp serves every case, so an earlier refusal must leave the app able to answer the
  // next case.
  TestApp t;
  for (const auto& c : cases) {
    Answer a = call(t, c.command, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(a.value, c.expected) << c.command << " " << c.args.dump();
  }
}

// An array in place of the arguments object has no keys, so the first required key is reported
// missing.
TEST(Bridge, ArgumentsThatAreNotAnObjectCountAsMissing) {
  TestApp t;
  Answer a = call(t, "take_text", json::array({"value"}));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "command take_text missing required key value");
}

// invoke returns true before the body runs. The missing pulseMs is found inside the task and
// reported only through the resolver.
TEST(Bridge, AsynchronousCallsReturnAtOnceAndCheckTheirArgumentsInTheTask) {
  TestApp t;
  std::promise<Answer> answered;
  Resolver resolver("async_take_pulse", [&](bool ok, json v) { answered.set_value({ok, v}); });
  ASSERT_TRUE(bridge::invoke(*t.app, kTable, "async_take_pulse", json::object(), resolver));
  auto a = answered.get_future().get();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "command async_take_pulse missing required key pulseMs");
}

// Six calls each wait for six parties, so all six answer true only if the blocking pool runs them
// at the same time.
TEST(Bridge, AsynchronousBodiesRunConcurrentlyOnTheBlockingPool) {
  TestApp t;
  constexpr int kCalls = 6;
  std::vector<std::future<Answer>> answers;
  std::vector<std::shared_ptr<std::promise<Answer>>> promises;
  for (int i = 0; i < kCalls; ++i) {
    auto p = std::make_shared<std::promise<Answer>>();
    answers.push_back(p->get_future());
    // The resolver's callback holds its own shared_ptr to the promise, so the promise stays alive
    // for as long as the callback does.
    Resolver r("meet_async", [p](bool ok, json v) { p->set_value({ok, v}); });
    ASSERT_TRUE(bridge::invoke(*t.app, kTable, "meet_async", {{"parties", kCalls}}, r));
    promises.push_back(p);
  }
  // A synchronous call made while they wait is answered inside the call.
  Answer quick = call(t, "take_text", {{"value", "now"}});
  EXPECT_TRUE(quick.ok);
  for (auto& f : answers) {
    Answer a = f.get();
    EXPECT_TRUE(a.ok) << a.value;
  }
}

// A returned error is passed through unchanged. A thrown exception from an async body becomes
// "task ... panicked with message" plus its text. One from a sync body becomes "command NAME
// failed: " plus what() instead.
TEST(Bridge, FailingAndCrashingBodiesAreAnsweredOnce) {
  TestApp t;
  Answer failed = call(t, "failing_async", json::object());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "the device did not answer");

  Answer crashed = call(t, "throwing_async", json::object());
  ASSERT_FALSE(crashed.ok);
  std::string text = crashed.value.get<std::string>();
  EXPECT_TRUE(text.rfind("task ", 0) == 0) << text;
  EXPECT_NE(text.find(" panicked with message \"relay on fire\""), std::string::npos) << text;

  Answer silent = call(t, "throwing_silent", json::object());
  ASSERT_FALSE(silent.ok);
  std::string silent_text = silent.value.get<std::string>();
  // " panicked" is nine characters long, so the text must end with exactly those characters.
  EXPECT_EQ(silent_text.substr(silent_text.size() - 9), " panicked") << silent_text;

  Answer sync = call(t, "throwing_sync", json::object());
  EXPECT_FALSE(sync.ok);
  EXPECT_EQ(sync.value, "command throwing_sync failed: boom");
}

// Destroying a resolver that never answered rejects it with a fixed text, so the callback still
// runs once.
TEST(Bridge, AResolverDroppedWithoutAnAnswerStillAnswers) {
  std::atomic<int> answers{0};
  json last;
  {
    Resolver r("forgotten", [&](bool ok, json v) {
      ++answers;
      last = v;
    });
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last, "command forgotten ended without an answer");

  // A second answer on the same resolver is dropped: resolve then reject raises the count by one,
  // from 1 to 2.
  Resolver twice("twice", [&](bool, json) { ++answers; });
  twice.resolve(1);
  twice.reject("again");
  EXPECT_EQ(answers, 2);
}

TEST(Bridge, TheProgramTableHoldsItsNamesWithinTheLengthRule) {
  for (const auto& command : bridge::commands()) {
    EXPECT_GE(command.name.size(), 8u) << command.name;
    EXPECT_LE(command.name.size(), 20u) << command.name;
    // find_command must return this very entry, which shows that no other entry with the same name
    // comes before it.
    EXPECT_EQ(bridge::find_command(bridge::commands(), command.name), &command);
  }
}

TEST(Bridge, TheProgramTableIsTheThirtyFourCommandsInTheirModes) {
  const std::map<std::string_view, Mode> expected = {
      {"secret_get", Mode::sync},     {"secret_set", Mode::sync},
      {"secret_delete", Mode::sync},  {"tray_labels", Mode::sync},
      {"gate_open", Mode::async},     {"gate_usb_devices", Mode::async},
      {"c3_watch", Mode::sync},       {"c3_status", Mode::sync},
      {"relay_start", Mode::sync},    {"relay_stop", Mode::sync},
      {"relay_status", Mode::sync},   {"relay_allow_firewall", Mode::sync},
      {"boxes_listen", Mode::sync},   {"boxes_status", Mode::sync},
      {"boxes_get", Mode::async},     {"boxes_allow_firewall", Mode::sync},
      {"diag_reach", Mode::async},    {"diag_internet", Mode::async},
      {"diag_system", Mode::async},   {"diag_fix", Mode::async},
      {"list_printers", Mode::async}, {"print_raw", Mode::async},
      {"host_start", Mode::sync},     {"host_stop", Mode::sync},
      {"host_status", Mode::sync},    {"host_available", Mode::sync},
      {"host_move_in", Mode::async},  {"host_move_state", Mode::sync},
      {"host_move_mark", Mode::sync}, {"backup_write", Mode::sync},
      {"backup_read", Mode::sync},    {"backup_list", Mode::sync},
      {"backup_delete", Mode::sync},  {"backup_reveal", Mode::sync},
  };
  std::map<std::string_view, Mode> table;
  for (const auto& command : bridge::commands()) {
    // emplace returns false on a name it has already seen, which is how a duplicate entry is
    // detected.
    EXPECT_TRUE(table.emplace(command.name, command.mode).second) << command.name << " is listed twice";
    EXPECT_NE(command.body, nullptr) << command.name;
  }
  EXPECT_EQ(table, expected);
  // Ten of the thirty-four expected commands run asynchronously; the rest answer inside the call.
  EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& c) { return c.second == Mode::async; }), 10);
}

// The error names the top-level argument that holds the repeat: the repeated a deep inside fix is
// reported under `fix`. A repeat outside args makes the whole call malformed. The same key in
// separate objects, such as kind or k here, is not a repeat.
TEST(Bridge, ARepeatedKeyAnywhereInTheArgumentsIsAnArgumentError) {
  struct Case {
    const char* message;
    const char* answer;  // empty: no repeated key
  } cases[] = {
      {R"({"cmd":"host_start","args":{"tunnel":{"token":"a","hostname":"gym.example","token":"b"}}})",
       "invalid args `tunnel` for command `host_start`: duplicate field `token`"},
      {R"({"cmd":"relay_allow_firewall","args":{"port":5005,"port":5006}})",
       "invalid args `port` for command `relay_allow_firewall`: duplicate field `port`"},
      {R"({"cmd":"diag_fix","args":{"fix":{"kind":"route","x":[{"a":1,"a":2}]}}})",
       "invalid args `fix` for command `diag_fix`: duplicate field `a`"},
      {R"({"cmd":"gate_open","cmd":"gate_open","args":{}})", "malformed command call"},
      // The same key in different objects is no repeat.
      {R"({"cmd":"diag_fix","args":{"fix":{"kind":"route","adapter":"a","host":"h"},"kind":1,"x":[{"k":1},{"k":2}]}})",
       ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> repeated;
    // Repeats are gathered while parsing, and the parse still yields an object, so cmd can be read
    // for the error text.
    json message = parse_json_unique(c.message, repeated);
    ASSERT_TRUE(message.is_object()) << c.message;
    if (!*c.answer) {
      EXPECT_TRUE(repeated.empty()) << c.message;
      continue;
    }
    ASSERT_FALSE(repeated.empty()) << c.message;
    EXPECT_EQ(repeated_key_text(message["cmd"].get<std::string>(), repeated), c.answer);
  }
  std::vector<std::string> repeated;
  // A truncated text is discarded and reports no repeats.
  EXPECT_TRUE(parse_json_unique("{\"a\":", repeated).is_discarded());
  EXPECT_TRUE(repeated.empty());
}

// ---- reading a call's message ----

// {"cmd":"<name>","args":<args>}, as the page's bridge script writes it.
std::string message(std::string_view name, std::string_view args) {
  // Name and args are pasted in verbatim, unescaped, so args may be deliberately broken text.
  return R"({"cmd":")" + std::string(name) + R"(","args":)" + std::string(args) + "}";
}

// An object of `count` keys "k0", "k1", ..., each with the value 0.
std::string many_keys(std::size_t count) {
  std::string text = "{";
  // For example, many_keys(2) is {"k0":0,"k1":0}.
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// `levels` arrays, one inside the other, around a 1.
std::string nested(std::size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

// Collapses a result to "accepted" or to its error text, so that cases compare as plain strings.
std::string refusal(const Result<CommandCall>& call) { return call ? "accepted" : call.error(); }

// parse_json_checked must build the same value as json::parse, and the dumps must match too, which
// also pins down key order. Leftover text, empty input and a trailing comma are malformed.
TEST(CallMessage, BuildsTheSameDocumentAsTheParser) {
  const char* texts[] = {
      R"({"cmd":"c3_watch","args":{"panels":[{"ip":"10.0.0.2","port":4370,"doors":[1,2],"x":{}},[]],)"
      R"("utcOffsetMinutes":-60,"f":-0.5,"big":18446744073709551615,"t":true,"n":null,"s":"é\"\\\u0000"}})",
      "[]",
      "{}",
      "\"text\"",
      "-12",
      "[[],[{}],{\"a\":[{\"b\":{}}]}]",
  };
  for (const char* text : texts) {
    JsonParse parsed = parse_json_checked(text);
    EXPECT_EQ(parsed.fault, JsonFault::none) << text;
    EXPECT_EQ(parsed.value, json::parse(text)) << text;
    EXPECT_EQ(dump_json(parsed.value), dump_json(json::parse(text))) << "key order of " << text;
  }
  for (const char* text : {"{\"a\":", "{\"a\":1}x", "", "[1,]"})
    EXPECT_EQ(parse_json_checked(text).fault, JsonFault::malformed) << text;
}

// 10000 keys in one object pass and 10001 are refused, naming k10000 when the keys are arguments
// themselves and naming the enclosing argument otherwise. The args object counts as level one, so
// 63 arrays inside value make 64 levels and pass, while 64 arrays fail.
TEST(CallMessage, RefusesWithTheBridgeTexts) {
  struct Case {
    std::string text;
    const char* answer;  // nullptr: accepted
  };
  const Case cases[] = {
      {message("take_text", R"({"value":"a"})"), nullptr},
      {R"({"cmd":"take_text"})", nullptr},
      {message("take_text", R"({"value":"a","value":"b"})"),
       "invalid args `value` for command `take_text`: duplicate field `value`"},
      {message("take_text", many_keys(10'000)), nullptr},
      {message("take_text", many_keys(10'001)),
       "invalid args `k10000` for command `take_text`: more than 10000 keys in one object"},
      {message("take_text", R"({"value":)" + many_keys(10'001) + "}"),
       "invalid args `value` for command `take_text`: more than 10000 keys in one object"},
      // The arguments object is the first level.
      {message("take_text", R"({"value":)" + nested(63) + "}"), nullptr},
      {message("take_text", R"({"value":)" + nested(64) + "}"),
       "invalid args `value` for command `take_text`: nested more than 64 levels deep"},
      {message("take_text", R"({"value":{"a":)" + nested(100'000) + "}}"),
       "invalid args `value` for command `take_text`: nested more than 64 levels deep"},
      // A fault before the name: the name is read after it.
      {R"({"args":{"a":1,"a":2},"cmd":"take_text"})", "invalid args `a` for command `take_text`: duplicate field `a`"},
      {R"({"args":{"a":)" + nested(65) + R"(},"cmd":"take_text"})",
       "invalid args `a` for command `take_text`: nested more than 64 levels deep"},
      // Faults outside the arguments, and calls without a name.
      {R"({"cmd":"take_text","cmd":"take_text","args":{}})", "malformed command call"},
      {R"({"cmd":"take_text","other":)" + many_keys(10'001) + "}", "malformed command call"},
      {R"({"cmd":)" + nested(70) + R"(,"args":{}})", "malformed command call"},
      {R"({"cmd":7,"args":{"a":1,"a":2}})", "malformed command call"},
      {R"({"args":{"a":1,"a":2}})", "malformed command call"},
      {R"([{"cmd":"take_text","args":{"a":1,"a":2}}])", "malformed command call"},
      {R"({"cmd":"take_text","args":{})", "malformed command call"},
      {"\"take_text\"", "malformed command call"},
  };
  for (const auto& c : cases) {
    // When args comes before cmd, the name is still found after the fault, so the refusal can name
    // the command.
    auto call = read_command_call(c.text);
    EXPECT_EQ(refusal(call), c.answer ? c.answer : "accepted") << c.text.substr(0, 120);
  }
}

TEST(CallMessage, AMillionKeysAreRefusedAndTheNextCallIsServed) {
  // A huge call is refused at its ten-thousand-and-first key, and the parser must then still serve
  // an ordinary call, whichever of args and cmd comes first.
  TestApp t;
  for (const std::string& text :
       {message("take_text", many_keys(1'000'000)), R"({"args":)" + many_keys(1'000'000) + R"(,"cmd":"take_text"})"}) {
    EXPECT_EQ(refusal(read_command_call(text)),
              "invalid args `k10000` for command `take_text`: more than 10000 keys in one object");
    auto next = read_command_call(message("take_text", R"({"value":"next"})"));
    ASSERT_TRUE(next) << next.error();
    Answer a = call(t, next->name, next->args);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, "next");
  }
  // The same key a million times is refused at its second.
  std::string repeated = "{\"a\":0";
  for (int i = 1; i < 1'000'000; ++i) repeated += ",\"a\":0";
  EXPECT_EQ(refusal(read_command_call(message("take_text", R"({"value":)" + repeated + "}}"))),
            "invalid args `value` for command `take_text`: duplicate field `a`");
}

// Exactly text.size() bytes is accepted and one byte fewer is refused. The check comes before
// parsing, so the cut 100-byte text is refused for length under a 50-byte limit, but a cmd that is
// not a string still makes the call malformed.
TEST(CallMessage, OversizedTextIsRefusedByItsLength) {
  const std::string text = message("take_text", R"({"value":")" + std::string(200, 'x') + R"("})");
  EXPECT_TRUE(read_command_call(text, {.bytes = text.size()}));
  EXPECT_EQ(refusal(read_command_call(text, {.bytes = text.size() - 1})),
            "invalid args `args` for command `take_text`: the call takes more than " + std::to_string(text.size() - 1) +
                " bytes");
  // Not parsed: a text cut short is refused for its length all the same.
  EXPECT_EQ(refusal(read_command_call(text.substr(0, 100), {.bytes = 50})),
            "invalid args `args` for command `take_text`: the call takes more than 50 bytes");
  EXPECT_EQ(refusal(read_command_call(R"({"args":{},"cmd":7})", {.bytes = 5})), "malformed command call");
}

// About 100 MiB of escaped JSON sent as a string must pass. Each \" decodes to one quote, so the
// answer is shorter than the raw text by its count of backslashes. The extra folder key is
// ignored.
TEST(CallMessage, TheLargestRealArgumentsAreAccepted) {
  TestApp t;
  // A big gym's backup, a JSON text sent as text: every quote escaped.
  const std::string row = R"({\"id\":1234567,\"gym_member_id\":4321,\"method\":\"card\",)"
                          R"(\"checked_in_at\":\"2031-05-06T07:08:09Z\",\"voided_at\":null,\"void_reason\":null},)";
  std::string contents;
  // Reserving the final size up front saves repeated reallocation while the text grows past 100
  // MiB.
  contents.reserve((std::size_t{100} << 20) + row.size());
  while (contents.size() < (std::size_t{100} << 20)) contents += row;
  auto backup = read_command_call(message("take_text", R"({"folder":"Gym G1","value":")" + contents + R"("})"));
  ASSERT_TRUE(backup) << backup.error();
  Answer a = call(t, backup->name, backup->args);
  ASSERT_TRUE(a.ok) << a.value.dump().substr(0, 200);
  const auto escapes = static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\\'));
  EXPECT_EQ(a.value.get_ref<const std::string&>().size(), contents.size() - escapes);
  const std::string first = R"({"id":1234567,"gym_member_id":4321,)";
  EXPECT_EQ(a.value.get_ref<const std::string&>().substr(0, first.size()), first);

  // A receipt with a logo: a quarter of a million bytes as numbers.
  std::string data = "[";
  // 250000 numbers cycling from 0 to 255 keep every element within u8.
  for (int i = 0; i < 250'000; ++i) data += (i ? "," : "") + std::to_string(i % 256);
  auto receipt = read_command_call(message("take_bytes", R"({"data":)" + data + "]}"));
  ASSERT_TRUE(receipt) << receipt.error();
  Answer r = call(t, receipt->name, receipt->args);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, 250'000);
}

// ---- start-up ----

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    const std::string stem = "tarvo-test-" + std::to_string(platform::current_process_id()) + "-";
    do path = base / (stem + std::to_string(counter++));
    while (!std::filesystem::create_directory(path));
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// setup_app creates the fingerprint folder under app_data_dir and the app's states. Host starts in
// phase off at generation 0, and dump_json must write its fields in exactly this order, with null
// for each unset field.
TEST(Setup, CreatesTheFourStatesInTheirInitialValues) {
  TempDir dir;
  Services services;
  services.app_data_dir = dir.path / "app.tarvo.desk.test";
  TestApp t(services);
  ASSERT_TRUE(setup_app(*t.app).ok());
  EXPECT_TRUE(std::filesystem::is_directory(services.app_data_dir / "fingerprint"));

  auto labels = t.app->state<TrayLabels>().get();
  EXPECT_EQ(labels.open, "Open Tarvo");
  EXPECT_EQ(labels.troubleshoot, "Troubleshoot");
  EXPECT_EQ(labels.quit, "Stop the gym's server and quit");
  EXPECT_EQ(labels.tooltip, "Tarvo: this PC is the gym's server");

  auto& host = t.app->state<Host>();
  EXPECT_EQ(to_json(host.status), (json{{"phase", "off"},
                                        {"serving", false},
                                        {"localUrl", nullptr},
                                        {"publicUrl", nullptr},
                                        {"mode", nullptr},
                                        {"error", nullptr},
                                        {"detail", nullptr}}));
  EXPECT_EQ(host.generation, 0u);
  EXPECT_EQ(
      dump_json(to_json(host.status)),
      R"({"phase":"off","serving":false,"localUrl":null,"publicUrl":null,"mode":null,"error":null,"detail":null})");
}

// A plain file where the fingerprint folder belongs makes setup fail with an error naming
// fingerprint, and the Host state is never added.
TEST(Setup, AFileInPlaceOfTheFingerprintFolderEndsStartUp) {
  TempDir dir;
  Services services;
  services.app_data_dir = dir.path;
  std::ofstream(dir.path / "fingerprint") << "not a folder";
  TestApp t(services);
  auto result = setup_app(*t.app);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("fingerprint"), std::string::npos) << result.error();
  EXPECT_FALSE(t.app->has_state<Host>());
}

// Each event is reported as handled. Destroying another window leaves the exit code unset, and
// main's destroyed event ends the program with code 0.
TEST(Setup, ClosingMainEndsTheProgramOnlyForMain) {
  TempDir dir;
  Services services;
  services.app_data_dir = dir.path;
  TestApp t(services);
  ASSERT_TRUE(setup_app(*t.app).ok());
  EXPECT_TRUE(on_main_window_event(*t.app, "entrance-1", WindowEvent::destroyed));
  EXPECT_FALSE(t.shell.exit_code.has_value());
  EXPECT_TRUE(on_main_window_event(*t.app, "main", WindowEvent::close_requested));
  EXPECT_TRUE(on_main_window_event(*t.app, "main", WindowEvent::destroyed));
  EXPECT_EQ(t.shell.exit_code, 0);
}

}  // namespace
}  // namespace tarvo
