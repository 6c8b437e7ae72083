// The listener core's defences, driven through bytes in memory on a clock
// the test moves: one case per attack, with the answer each of the two rule
// sets the listeners use must give.
#include <gtest/gtest.h>

#include <variant>

#include "http/memory_listener.h"

namespace tarvo::http {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using testing::answer_statuses;
using testing::MemoryConnection;

// The LAN listener's rules: late heads answered 408, a head over the cap
// 431, the body's pace an allowance after a grace time.
ReadRules lan_rules() {
  // The LAN rules' caps are small so the cases can cross them: a 1100-byte target passes the
  // 1024-byte head cap, and a Content-Length of 65 passes the 64-byte body cap.
  ReadRules r;
  r.max_head_bytes = 1024;
  r.max_body_bytes = 64;
  r.head_timeout = milliseconds(10000);
  r.idle_timeout = milliseconds(5000);
  r.request_timeout = milliseconds(30000);
  // In the pace test below, these values let 512 bytes every 400 ms through and cut 512 bytes
  // every 2600 ms.
  r.body_pace = Pace{Pace::Kind::allowance, 1024, milliseconds(2000)};
  return r;
}

// The gateway's: a kept-alive connection's idle time covers its whole next
// head, the body's pace is met window by window, and a client that is late
// or gone is closed without an answer.
ReadRules gateway_rules() {
  // Starting from the LAN rules keeps the head and body caps and the head and idle timeouts the
  // same. Only the fields set below differ between the two listeners.
  ReadRules r = lan_rules();
  r.idle_covers_head = true;
  r.request_timeout = milliseconds(0);
  r.body_pace = Pace{Pace::Kind::windows, 1024, milliseconds(2000)};
  r.answer_late_head = false;
  // This is why each oversized-head case expects 400 from the gateway but 431 from the LAN
  // listener.
  r.head_too_large_status = 400;
  r.answer_failed_body = false;
  return r;
}

// Appended to the connection's input, after which the listener loop runs until it has to wait.
struct Send {
  std::string bytes;
};
// Moves the test clock by this many milliseconds. Any deadline that passes is handled before more
// bytes are read.
struct Wait {
  int ms;
};
// The client ends its input. Later reads see the end instead of waiting.
struct End {};
struct Fail {};  // the connection fails (reset)
using Act = std::variant<Send, Wait, End, Fail>;

// What one listener must have done once the whole script has run. `answers` holds the statuses in
// the order written, with an interim 100 counted as one answer. `open` is whether the connection
// is still open.
struct Expect {
  std::vector<unsigned> answers;
  bool open;
  std::vector<std::string> handled;  // targets, in order
};

// One attack, played once against each rule set, each time on a fresh connection and fresh bounds.
struct Case {
  const char* attack;
  std::vector<Act> script;
  Expect lan;
  Expect gateway;
};

// A complete bodiless request. Appended after another request, it tests what the listener does
// with the bytes that follow.
const std::string kHead = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";

// Each field must end in CRLF. The CRLF added here ends the head, and the body is appended raw, so
// it may hold a further request. For example, post("Content-Length: 5\r\n", "hello") ends in
// "Content-Length: 5\r\n\r\nhello".
std::string post(const std::string& fields, const std::string& body = "") {
  return "POST /p HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n" + body;
}

std::vector<Case> cases() {
  // The common refusal: a single 400, a closed connection and nothing handed on.
  const Expect bad{{400}, false, {}};
  // In the first case the waits add up to 3000 + 3000 + 3000 + 2000 = 11000 ms, past the 10000 ms
  // head timeout. The LAN listener answers 408, and the gateway, with answer_late_head false,
  // closes without a word. In the kept-alive case the gateway's idle time of 5000 ms covers the
  // whole next head, so it closes after the first 4000 ms wait plus part of the next.
  return {
      {"slow head: a field every few seconds past the head deadline",
       {Send{"GET / HTTP/1.1\r\n"}, Wait{3000}, Send{"Host: x\r\n"}, Wait{3000}, Send{"A: 1\r\n"}, Wait{3000},
        Send{"B: 2\r\n"}, Wait{2000}},
       {{408}, false, {}},
       {{}, false, {}}},
      {"slow head on a kept-alive connection",
       {Send{kHead + "GET /b HTTP/1.1\r\n"}, Wait{4000}, Send{"A: 1\r\n"}, Wait{4000}, Send{"B: 1\r\n"}, Wait{4000}},
       {{200, 408}, false, {"/a"}},
       {{200}, false, {"/a"}}},
      {"kept-alive connection left idle", {Send{kHead}, Wait{6000}}, {{200}, false, {"/a"}}, {{200}, false, {"/a"}}},
      {"trickled body: 10 bytes a second",
       {Send{post("Content-Length: 60\r\n")}, Wait{1000}, Send{std::string(10, 'b')}, Wait{1000},
        Send{std::string(10, 'b')}, Wait{1000}, Send{std::string(10, 'b')}, Wait{1000}},
       bad,
       bad},
      {"oversized head",
       {Send{"GET /" + std::string(1100, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"}},
       {{431}, false, {}},
       bad},
      {"oversized head in small pieces",
       {Send{"GET / HTTP/1.1\r\nHost: x\r\n"}, Send{"A: " + std::string(600, 'a') + "\r\n"},
        Send{"B: " + std::string(600, 'b') + "\r\n"}},
       {{431}, false, {}},
       bad},
      {"conflicting Content-Length", {Send{post("Content-Length: 3\r\nContent-Length: 4\r\n", "abcd")}}, bad, bad},
      {"conflicting lengths in one field", {Send{post("Content-Length: 3, 4\r\n", "abcd")}}, bad, bad},
      {"Content-Length past 64 bits", {Send{post("Content-Length: 99999999999999999999999\r\n")}}, bad, bad},
      {"Transfer-Encoding not ending in chunked (body read as the next request)",
       {Send{post("Transfer-Encoding: gzip\r\n", "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n")}},
       bad,
       bad},
      {"chunked and a Content-Length (request smuggling)",
       {Send{post("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n",
                  "0\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n")}},
       bad,
       bad},
      {"chunked named twice",
       {Send{post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n")}},
       bad,
       bad},
      {"doubled Host", {Send{"GET /a HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n"}}, bad, bad},
      {"doubled Host on HTTP/1.0", {Send{"GET /a HTTP/1.0\r\nHost: x\r\nHost: y\r\n\r\n"}}, bad, bad},
      {"missing Host on HTTP/1.1", {Send{"GET /a HTTP/1.1\r\n\r\n"}}, bad, bad},
      {"body over the cap by its length",
       {Send{post("Content-Length: 65\r\n")}},
       {{413}, false, {}},
       {{413}, false, {}}},
      {"chunked body growing over the cap",
       {Send{post("Transfer-Encoding: chunked\r\n",
                  "28\r\n" + std::string(40, 'b') + "\r\n28\r\n" + std::string(40, 'b') + "\r\n0\r\n\r\n")}},
       {{413}, false, {}},
       {{413}, false, {}}},
      {"over-cap body behind Expect: 100-continue is refused before it is asked for",
       {Send{post("Content-Length: 65\r\nExpect: 100-continue\r\n")}},
       {{413}, false, {}},
       {{413}, false, {}}},
      {"pipelined requests are each delimited by their own head",
       {Send{post("Content-Length: 5\r\n", "helloGET /b HTTP/1.1\r\nHost: x\r\n\r\n")}},
       {{200, 200}, true, {"/p", "/b"}},
       {{200, 200}, true, {"/p", "/b"}}},
      {"request pipelined behind a refused one",
       {Send{"GET /a HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n" + kHead}},
       bad,
       bad},
      {"HTTP/1.0 closes after its answer",
       {Send{"GET /a HTTP/1.0\r\n\r\nGET /again HTTP/1.0\r\n\r\n"}},
       {{200}, false, {"/a"}},
       {{200}, false, {"/a"}}},
      {"HTTP/1.0 asking to keep alive",
       {Send{"GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"}},
       {{200}, true, {"/a"}},
       {{200}, true, {"/a"}}},
      {"HTTP/1.1 asking to close",
       {Send{"GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" + kHead}},
       {{200}, false, {"/a"}},
       {{200}, false, {"/a"}}},
      {"head cut short by the client's end", {Send{"GET /a HTTP/1.1\r\nHo"}, End{}}, bad, bad},
      {"body cut short by the client's end", {Send{post("Content-Length: 10\r\n", "abc")}, End{}}, bad, bad},
      {"connection reset in the middle of a body",
       {Send{post("Content-Length: 10\r\n", "abc")}, Fail{}},
       bad,
       {{}, false, {}}},
      {"connection reset in the middle of a head",
       {Send{"GET /a HTTP/1.1\r\nHo"}, Fail{}},
       {{}, false, {}},
       {{}, false, {}}},
      {"body cut short, then silence", {Send{post("Content-Length: 10\r\n", "abc")}, Wait{30000}}, bad, bad},
      {"Expect: 100-continue",
       {Send{post("Content-Length: 3\r\nExpect: 100-continue\r\n")}, Send{"abc"}},
       {{100, 200}, true, {"/p"}},
       {{100, 200}, true, {"/p"}}},
      {"trailer adding a second Host after the head was judged",
       {Send{post("Transfer-Encoding: chunked\r\n", "2\r\nab\r\n0\r\nHost: evil\r\n\r\n")}},
       bad,
       bad},
      {"trailer adding a Content-Length to a chunked body",
       {Send{post("Transfer-Encoding: chunked\r\n", "2\r\nab\r\n0\r\nContent-Length: 2\r\n\r\n")}},
       bad,
       bad},
      {"chunk size not hexadecimal", {Send{post("Transfer-Encoding: chunked\r\n", "zz\r\nab\r\n0\r\n\r\n")}}, bad, bad},
      {"chunk data longer than its size",
       {Send{post("Transfer-Encoding: chunked\r\n", "2\r\nabcd\r\n0\r\n\r\n")}},
       bad,
       bad},
      {"chunk line that never ends",
       {Send{post("Transfer-Encoding: chunked\r\n", "1;a=" + std::string(70000, 'x'))}},
       bad,
       bad},
      {"NUL in a field value", {Send{"GET /a HTTP/1.1\r\nHost: x\r\nA: b\0c\r\n\r\n"s}}, bad, bad},
      {"not HTTP", {Send{"NOT AN HTTP REQUEST\r\n\r\n"}}, bad, bad},
  };
}

// Plays a case's script against one rule set and checks statuses, openness and handled targets. It
// also checks that any final error answer announced a close and that a closed connection gave back
// its place.
void check(const Case& c, const ReadRules& rules, const Expect& expect, const char* listener) {
  SCOPED_TRACE(std::string(listener) + ": " + c.attack);
  // The bounds are loose enough that admission and body charging never refuse here. The body bound
  // of 1024 is far above the 64-byte body cap.
  ListenerBounds bounds({.open = 8, .per_address = 4, .serving = 8, .body_bytes = 1024});
  // Every case starts at the same clock point, so the Wait times are measured from it.
  MemoryConnection conn(rules, bounds, "10.0.0.5", ListenerClock::time_point{} + std::chrono::hours(1));
  for (const auto& act : c.script) {
    // The acts run in script order. The last branch covers Fail.
    if (auto* s = std::get_if<Send>(&act)) conn.send(s->bytes);
    else if (auto* w = std::get_if<Wait>(&act)) conn.advance(milliseconds(w->ms));
    else if (std::holds_alternative<End>(act)) conn.end_input();
    else conn.fail();
  }
  auto answers = answer_statuses(conn.written());
  // answer_statuses gives nothing when the written bytes are not a run of well-formed answers. The
  // assert stops the check there, so the checks below never read an empty result.
  ASSERT_TRUE(answers) << "not well-formed answers: " << conn.written();
  EXPECT_EQ(*answers, expect.answers);
  EXPECT_EQ(conn.open(), expect.open);
  std::vector<std::string> handled;
  for (const auto& r : conn.handled()) handled.push_back(r.target);
  EXPECT_EQ(handled, expect.handled);
  // The search covers everything written, not only the last answer.
  if (!expect.answers.empty() && expect.answers.back() >= 400) {
    EXPECT_NE(conn.written().find("Connection: close\r\n"), std::string::npos);
  }
  // The bounds belong to this check alone, so once its only connection is closed their open count
  // must be back to zero.
  if (!conn.open()) {
    EXPECT_EQ(bounds.open(), 0u);
  }
}

// Each case runs once per rule set. The trace names the listener and the attack, so a failure
// shows which one broke.
TEST(ListenerCore, EachAttackGetsItsAnswerFromBothListeners) {
  for (const auto& c : cases()) {
    check(c, lan_rules(), c.lan, "LAN listener");
    check(c, gateway_rules(), c.gateway, "gateway");
  }
}

// A body that keeps the minimum pace is read whole however long it takes;
// the same bytes a little slower are cut, by each listener's own measure.
TEST(ListenerCore, BodiesAreJudgedByTheirPaceNotTheirLength) {
  // Sixteen pieces of 512 bytes make exactly the 8192 bytes the head announces. A body read whole
  // therefore completes on the last piece.
  struct Pacing {
    const char* what;
    ReadRules rules;
    int every_ms;  // 512 bytes after each pause
    bool whole;
  } pacings[] = {
      {"allowance, 512 bytes every 400 ms", lan_rules(), 400, true},
      {"allowance, 512 bytes every 2600 ms", lan_rules(), 2600, false},
      {"windows, 512 bytes every 400 ms", gateway_rules(), 400, true},
      {"windows, 512 bytes every 2100 ms", gateway_rules(), 2100, false},
  };
  for (auto& p : pacings) {
    SCOPED_TRACE(p.what);
    // Without this the 64-byte cap of both rule sets would refuse an 8192-byte body with 413
    // before its pace mattered.
    p.rules.max_body_bytes = 8192;
    // Both rule sets get the gateway's value, so the only difference left between them is the kind
    // of pace.
    p.rules.request_timeout = milliseconds(0);
    // A shared body bound of 1 MiB never refuses the 8192 bytes charged.
    ListenerBounds bounds({.open = 8, .per_address = 4, .serving = 8, .body_bytes = 1 << 20});
    MemoryConnection conn(p.rules, bounds, "10.0.0.5", ListenerClock::time_point{} + std::chrono::hours(1));
    conn.send(post("Content-Length: 8192\r\n"));
    // The loop stops sending once the connection closes, so a cut body never receives all sixteen
    // pieces.
    for (int i = 0; i < 16 && conn.open(); ++i) {
      conn.advance(milliseconds(p.every_ms));
      conn.send(std::string(512, 'b'));
    }
    // This is an assert because the next lines index handled()[0].
    ASSERT_EQ(conn.handled().size(), p.whole ? 1u : 0u);
    if (p.whole) {
      EXPECT_EQ(conn.handled()[0].body.size(), 8192u);
    }
    // Under these rules a body cut for its pace leaves a single 400, whichever pace kind judged
    // it.
    EXPECT_EQ(*answer_statuses(conn.written()), std::vector<unsigned>{p.whole ? 200u : 400u});
  }
}

TEST(ListenerCore, BoundsRefuseAtOnceAndFreeTheirPlaceOnClose) {
  auto rules = lan_rules();
  // At most three connections may be open in all, and at most two from one address. The body bound
  // of 100 fits one 60-byte body but not two.
  ListenerBounds bounds({.open = 3, .per_address = 2, .serving = 8, .body_bytes = 100});
  const auto t0 = ListenerClock::time_point{} + std::chrono::hours(1);
  // a1 lives on the heap so that it can be closed midway through the test. Destroying it calls
  // close(), which gives back its address and its open place.
  auto a1 = std::make_unique<MemoryConnection>(rules, bounds, "10.0.0.5", t0);
  MemoryConnection a2(rules, bounds, "10.0.0.5", t0);
  {
    // Too many from one address: answered 503 before a byte is read.
    MemoryConnection a3(rules, bounds, "10.0.0.5", t0);
    // A refused connection was never admitted, so closing it at the end of this scope gives back
    // nothing.
    EXPECT_FALSE(a3.open());
    EXPECT_EQ(*answer_statuses(a3.written()), std::vector<unsigned>{503});
  }
  // This is the third open connection, which fills the bound of three.
  MemoryConnection b1(rules, bounds, "10.0.0.6", t0);
  EXPECT_TRUE(b1.open());
  {
    // Too many open in all.
    MemoryConnection c1(rules, bounds, "10.0.0.7", t0);
    EXPECT_EQ(*answer_statuses(c1.written()), std::vector<unsigned>{503});
  }
  a1.reset();
  MemoryConnection a4(rules, bounds, "10.0.0.5", t0);
  EXPECT_TRUE(a4.open());

  // Bodies being read at once share one bound of bytes.
  a2.send(post("Content-Length: 60\r\n", "x"));
  // a2's head has already charged 60 of the 100 bytes. Another 60 would make 120, so b1 is refused
  // with 503 as soon as its head is read.
  b1.send(post("Content-Length: 60\r\n", "x"));
  EXPECT_TRUE(a2.open());
  EXPECT_EQ(*answer_statuses(b1.written()), std::vector<unsigned>{503});
  // These bytes complete a2's 60-byte body, and completing it discharges a2's 60 bytes. a4's body
  // of 60 then fits and is answered 200.
  a2.send(std::string(59, 'x'));
  a4.send(post("Content-Length: 60\r\n", std::string(60, 'y')));
  EXPECT_EQ(*answer_statuses(a4.written()), std::vector<unsigned>{200});
}

TEST(ListenerCore, TheReaderHoldsNoMoreThanItsCapsWhateverItIsSent) {
  auto rules = lan_rules();
  ListenerBounds bounds({.open = 8, .per_address = 4, .serving = 8, .body_bytes = 1 << 20});
  MemoryConnection conn(rules, bounds, "10.0.0.5", ListenerClock::time_point{} + std::chrono::hours(1));
  // The head is left open inside a field value, so the megabyte that follows all counts as head
  // bytes.
  conn.send("GET / HTTP/1.1\r\nHost: x\r\nA: ");
  conn.send(std::string(1 << 20, 'a'));
  EXPECT_FALSE(conn.open());
  // The reader may hold at most the head cap plus 64 KiB, that is 1024 + 65536 = 66560 bytes, far
  // less than the 1048576 bytes sent.
  EXPECT_LE(conn.reader().held(), rules.max_head_bytes + 64 * 1024);
}

}  // namespace
}  // namespace tarvo::http
