// What the diagnostics commands answer without touching the network or the
// system: the bridge's argument errors, refused fix values, name lookups that
// fail, and the parsers of ping output and the trace page.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "diag/diag.h"
#include "diag/diag_app.h"
#include "platform/network.h"

namespace tarvo::diag {
namespace {

// ping_replied looks only for a TTL field, in any letter case. The rows mix upper, lower and mixed
// case, and use both the "Reply from" and the "bytes from" layouts. Time-outs, unreachable reports
// and empty output must all count as no reply.
TEST(PingReplied, CountsAnyLetterCaseOfTtl) {
  struct Case {
    const char* output;
    bool reply;
  } cases[] = {
      {"Reply from 192.168.1.20: bytes=32 time<1ms TTL=128", true},
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms", true},
      {"R\xC3\xA9ponse de 192.168.1.20 : octets=32 temps<1ms TTL=128", true},
      {"Antwort von 10.0.0.1: Bytes=32 Zeit=2ms tTl=64", true},
      {"Request timed out.", false},
      {"From 10.0.0.1 icmp_seq=1 Destination Host Unreachable", false},
      {"", false},
  };
  // The output is streamed into the failure message, so a failing row shows which text it was.
  for (const auto& c : cases) EXPECT_EQ(ping_replied(c.output), c.reply) << c.output;
}

// With the port absent or null, diag_reach still resolves the host and pings it, but it never runs
// a TCP test, so tcp and tcp_error stay null.
TEST(DiagReach, WithoutAPortThereIsNoTcpTest) {
  TestApp t;
  std::vector<std::string> pinged;
  // DiagServices is built positionally. Of its four members, only the second, the ping function,
  // is given here.
  t.app->manage(std::make_unique<DiagServices>(
      DiagServices{{},
                   [&](const std::string& ip) -> Result<std::string> {
                     pinged.push_back(ip);
                     // A ping service that fails to start must turn into ping false with ping_ms
                     // null, not into a top-level error: the expected record keeps error null.
                     return err("ping: No such file or directory");  // ping can't start: no reply
                   },
                   {},
                   {}}));
  // Both spellings of "no port", an explicit null and a missing key, go through the same
  // expectations, so the ping stub is called once for each.
  for (json args : {json{{"host", "localhost"}, {"port", nullptr}}, json{{"host", "localhost"}}}) {
    auto r = call_ok(t, "diag_reach", args);
    EXPECT_EQ(r, (json{{"ping", false},
                       {"ping_ms", nullptr},
                       {"tcp", nullptr},
                       {"tcp_error", nullptr},
                       {"via", r["via"]},
                       {"error", nullptr}}));
    EXPECT_TRUE(r["via"] == "127.0.0.1" || r["via"].is_null()) << r.dump();
  }
  // Exactly two pings show that a missing port never skips the ping step and that nothing else
  // pings.
  ASSERT_EQ(pinged.size(), 2u);
  // localhost may resolve to either loopback family, so either loopback address is accepted.
  EXPECT_TRUE(pinged[0] == "127.0.0.1" || pinged[0] == "::1") << pinged[0];
}

// A host that fails name lookup stops the command before ping or TCP. The ping stub would report a
// reply, so pinged staying false is the proof.
TEST(DiagReach, AnUnresolvableHostTriesNothingElse) {
  TestApp t;
  bool pinged = false;
  t.app->manage(std::make_unique<DiagServices>(DiagServices{{},
                                                            [&](const std::string&) -> Result<std::string> {
                                                              pinged = true;
                                                              return std::string("ttl=64");
                                                            },
                                                            {},
                                                            {}}));
  // The host is given with surrounding spaces. The error starting with the bare name shows that
  // the host is trimmed before lookup and before it goes into the message.
  auto r = call_ok(t, "diag_reach", {{"host", "  gate.tarvo.invalid "}, {"port", 4370}});
  EXPECT_FALSE(pinged);
  ASSERT_TRUE(r["error"].is_string());
  EXPECT_TRUE(r["error"].get<std::string>().starts_with("gate.tarvo.invalid: ")) << r["error"];
  // The message must carry some resolver reason after the "name: " prefix, not just the prefix.
  EXPECT_GT(r["error"].get<std::string>().size(), std::string("gate.tarvo.invalid: ").size());
  EXPECT_EQ(r["ping"], false);
  for (const char* key : {"ping_ms", "tcp", "tcp_error", "via"}) EXPECT_EQ(r[key], nullptr) << key;
}

// The bridge checks arguments before any service is used: no DiagServices is managed here, yet
// both calls get typed errors. 70000 is above 65535, the u16 maximum.
TEST(DiagReach, BridgeRefusesABadPort) {
  TestApp t;
  auto a = t.call("diag_reach", {{"host", "127.0.0.1"}, {"port", 70000}});
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->value, "invalid args `port` for command `diag_reach`: invalid value: integer `70000`, expected u16");
  auto missing = t.call("diag_reach", json::object());
  // A missing required key is worded differently from a bad value and has no "invalid args"
  // prefix.
  EXPECT_EQ(missing->value, "command diag_reach missing required key host");
}

// trace_server_time takes the first line starting exactly with "ts=" and turns its seconds into
// milliseconds. For example, 1700000000.123 becomes 1700000000123, and " 12.5 " with spaces and CR
// stripped becomes 12500. Of two ts lines only the first counts (3 gives 3000). A negative value
// clamps to 0 and 1e30 saturates at the uint64 maximum. Words, hex, an empty value, "xts=" and a
// page without ts give nullopt.
TEST(TraceServerTime, ReadsTheFirstTsLine) {
  struct Case {
    const char* body;
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {"fl=1\nh=one.one.one.one\nip=203.0.113.9\nts=1700000000.123\nvisit_scheme=https\n", 1700000000123},
      {"ts= 12.5 \r\n", 12500},
      {"ts=3\nts=4\n", 3000},
      {"ts=-5\n", 0},
      {"ts=1e30\n", std::numeric_limits<std::uint64_t>::max()},
      {"ts=abc\n", std::nullopt},
      {"ts=0x10\n", std::nullopt},
      {"ts=\n", std::nullopt},
      {"xts=5\n", std::nullopt},
      {"fl=1\nh=x\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(trace_server_time(c.body), c.ms) << c.body;
}

// Fix objects that fail to deserialize come back as bridge argument errors: a fixed prefix plus
// the reason. The cases are an unknown kind, a missing prefix, a prefix of 300 over the u8 maximum
// 255, an integer adapter and a missing kind.
TEST(DiagFix, MalformedFixesAreTheBridgesArgumentErrors) {
  FixApp app;
  struct Case {
    json fix;
    const char* reason;
  } cases[] = {
      {{{"kind", "reboot"}},
       "unknown variant `reboot`, expected one of `restart_adapter`, `static_ip`, `keep_address`, `auto_address`, "
       "`route`, `close_zkaccess`, `open_settings`"},
      {{{"kind", "static_ip"}, {"adapter", "LAN"}, {"address", "10.0.0.5"}}, "missing field `prefix`"},
      {{{"kind", "static_ip"}, {"adapter", "LAN"}, {"address", "10.0.0.5"}, {"prefix", 300}},
       "invalid value: integer `300`, expected u8"},
      {{{"kind", "route"}, {"adapter", 5}, {"host", "10.0.0.5"}}, "invalid type: integer `5`, expected a string"},
      {{{"adapter", "LAN"}}, "missing field `kind`"},
  };
  for (const auto& c : cases) {
    auto a = app.fix(c.fix);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, std::string("invalid args `fix` for command `diag_fix`: ") + c.reason) << c.fix.dump();
  }
  // Leaving out fix entirely is reported as a missing key, not as a bad fix.
  EXPECT_EQ(app.t.call("diag_fix", json::object())->value, "command diag_fix missing required key fix");
  // The recorded runs staying empty shows that no malformed fix started any command.
  EXPECT_TRUE(app.runs.empty());
}

// These fixes parse but fail validation, so their messages are bare, without the argument prefix.
// The cases are a loopback address, the broadcast address of a /24, a /31 prefix, adapter names
// that are blank, end in a newline or are empty, an octet of 300, host routes to loopback or
// multicast (reported with /32 added), and an unknown settings page.
TEST(DiagFix, RefusedValuesNeverReachTheElevatedStep) {
  FixApp app;
  struct Case {
    json fix;
    const char* error;
  } cases[] = {
      {{{"kind", "static_ip"}, {"adapter", "LAN"}, {"address", "127.0.0.5"}, {"prefix", 24}},
       "invalid address: 127.0.0.5/24"},
      {{{"kind", "static_ip"}, {"adapter", "LAN"}, {"address", "192.168.1.255"}, {"prefix", 24}},
       "invalid address: 192.168.1.255/24"},
      {{{"kind", "static_ip"}, {"adapter", "LAN"}, {"address", "10.0.0.9"}, {"prefix", 31}},
       "invalid address: 10.0.0.9/31"},
      {{{"kind", "keep_address"}, {"adapter", " "}, {"address", "10.0.0.9"}, {"prefix", 24}}, "invalid name: \" \""},
      {{{"kind", "restart_adapter"}, {"adapter", "eth0\n"}}, "invalid name: \"eth0\\n\""},
      {{{"kind", "auto_address"}, {"adapter", ""}}, "invalid name: \"\""},
      {{{"kind", "route"}, {"adapter", "LAN"}, {"host", "10.0.0.300"}}, "invalid address: 10.0.0.300"},
      {{{"kind", "route"}, {"adapter", "LAN"}, {"host", "127.0.0.1"}}, "invalid address: 127.0.0.1/32"},
      {{{"kind", "route"}, {"adapter", "LAN"}, {"host", "224.0.0.251"}}, "invalid address: 224.0.0.251/32"},
      {{{"kind", "open_settings"}, {"page", "Printers"}}, "unknown page: Printers"},
  };
  for (const auto& c : cases) {
    auto a = app.fix(c.fix);
    EXPECT_FALSE(a.ok);
    // Unlike the malformed cases, the whole message is compared exactly.
    EXPECT_EQ(a.value, c.error) << c.fix.dump();
  }
  // No refused value may reach the runner, not even for the later cases.
  EXPECT_TRUE(app.runs.empty());
}

// An empty path makes disk_usage answer null rather than fail.
TEST(DiskUsage, IsNullWithoutAFolder) { EXPECT_EQ(platform::disk_usage({}), nullptr); }

}  // namespace
}  // namespace tarvo::diag
