// The gate-box listener through the command bridge: boxes played by a raw
// HTTP client; boxes_get against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include "boxes/boxes.h"
#include "platform/net.h"
#include "relay/support.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
namespace net = tarvo::platform::net;

// A TestApp with a BoxesState under management, which the box commands need; listen and status
// answer the commands' JSON values.
struct Boxes {
  TestApp t;
  Boxes() { t.app->manage(std::make_unique<BoxesState>()); }
  json listen(std::uint16_t port) { return t.call("boxes_listen", {{"port", port}})->value; }
  json status() { return t.call("boxes_status", json::object())->value; }
  // The dereference needs a listener that is bound, so this is called only after a successful
  // listen.
  std::uint16_t port() { return *boxes::bound_port(t.app->state<BoxesState>()); }
  // Events are recorded from the listener's side while the test reads them, so the copy is taken
  // under the shell's mutex; only "box-swipe" events are kept.
  std::vector<SentEvent> swipes() {
    std::lock_guard lock(t.shell.mutex);
    std::vector<SentEvent> out;
    for (auto& e : t.shell.events)
      if (e.event == "box-swipe") out.push_back(e);
    return out;
  }
};

TEST(BoxListener, AnswersASwipeAtOnceThenRecordsAndReportsIt) {
  Boxes b;
  auto listening = b.listen(closed_port());
  ASSERT_EQ(listening["running"], true) << listening;
  auto port = b.port();

  // "script2" with a card gives way "in" and script 2. The empty 200 answer comes back before the
  // event is recorded, which is why the check below polls.
  auto in = request(port, "GET", "/api/script2/ab12cd");
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(in.body, "");
  EXPECT_EQ(in.headers["content-type"], "text/plain");
  // "close" makes the way "out"; with no number after "script" the script is 1, and the query
  // string is ignored.
  auto out = request(port, "POST", "/api/close/script/CARD9?t=1");
  EXPECT_EQ(out.status, 200);

  ASSERT_TRUE(eventually([&] { return b.swipes().size() == 2; }));
  auto swipes = b.swipes();
  EXPECT_EQ(swipes[0].target, "main");
  auto at = swipes[0].payload["at"].get<std::uint64_t>();
  // The floor rules out a time counted in seconds; the value is only compared, never fixed.
  EXPECT_GT(at, 1'600'000'000'000u);
  // Comparing the dumped text also fixes the order of the keys: ip, script, way, card, at.
  EXPECT_EQ(dump_json(swipes[0].payload),
            R"({"ip":"127.0.0.1","script":2,"way":"in","card":"ab12cd","at":)" + std::to_string(at) + "}");
  EXPECT_EQ(swipes[1].payload["way"], "out");
  EXPECT_EQ(swipes[1].payload["script"], 1);

  // One record per box address: the later swipe.
  auto status = b.status();
  ASSERT_EQ(status["boxes"].size(), 1u);
  auto last_seen = swipes[1].payload["at"].get<std::uint64_t>();
  EXPECT_EQ(dump_json(status["boxes"][0]),
            R"({"ip":"127.0.0.1","script":1,"last_card":"CARD9","last_seen":)" + std::to_string(last_seen) + "}");
  std::vector<std::string> keys;
  for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"running", "port", "error", "addresses", "boxes"}));
}

TEST(BoxListener, AMalformedCallIsNotFoundAndLeavesNoTrace) {
  Boxes b;
  b.listen(closed_port());
  // A card with '-', a missing card, "open" in place of "close", and a percent-encoded card are
  // all not swipes.
  for (const char* target : {"/api/script2/ab-12", "/api/script2/", "/api/open/script/1", "/api/script/%41"}) {
    auto r = request(b.port(), "GET", target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "Not found") << target;
    // A 404 carries a charset in its content type, unlike the plain "text/plain" of a swipe's
    // answer.
    EXPECT_EQ(r.headers["content-type"], "text/plain; charset=UTF-8") << target;
  }
  EXPECT_TRUE(b.swipes().empty());
  EXPECT_TRUE(b.status()["boxes"].empty());
}

TEST(BoxListener, ACallThatDoesNotArriveWholeIsRefusedAndLeavesNoTrace) {
  Boxes b;
  boxes::BoxesSettings settings;
  // A short grace is managed before listen, so a stalled body is given up after about 200 ms.
  settings.limits.transfer_grace = std::chrono::milliseconds(200);
  b.t.app->manage(std::make_unique<boxes::BoxesSettings>(settings));
  b.listen(closed_port());
  struct Case {
    const char* what;
    std::string bytes;
    bool end_sending;
  } cases[] = {
      {"stalls in its body", "POST /api/script2/ab12 HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", false},
      {"ends in its body", "POST /api/script2/ab12 HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", true},
      {"broken chunks", "POST /api/script2/ab12 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       false},
      {"stalls in its chunks",
       "POST /api/script2/ab12 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", false},
  };
  for (const auto& c : cases) {
    auto box = connect_to(b.port());
    ASSERT_TRUE(box.valid()) << c.what;
    ASSERT_TRUE(send_all(box.handle(), c.bytes)) << c.what;
    // Shutting the sending side makes the body end before its Content-Length of 10 is reached.
    if (c.end_sending) net::shutdown(box.handle(), net::Shutdown::send);
    std::string pending;
    EXPECT_EQ(read_reply(box.handle(), pending).status, 400) << c.what;
  }
  // The same call, whole, is a swipe.
  EXPECT_EQ(request(b.port(), "POST", "/api/script2/ab12", "abcdefghij").status, 200);
  ASSERT_TRUE(eventually([&] { return b.swipes().size() == 1; }));
  // The pause gives a late event from the refused calls time to show up, and the count must still
  // be one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(b.swipes().size(), 1u);
  EXPECT_EQ(b.status()["boxes"].size(), 1u);
}

TEST(BoxListener, ListenMovesStopsAndReportsBindFailures) {
  Boxes b;
  // Take a port so that the first bind fails.
  auto holder = net::listen(net::any_ipv4(0), {.backlog = 1, .reuse_address = false});
  ASSERT_TRUE(holder.ok()) << holder.error();
  std::uint16_t taken = net::local_address(holder->handle())->port();

  auto failed = b.listen(taken);
  EXPECT_EQ(failed["running"], false);
  EXPECT_EQ(failed["port"], nullptr);
  EXPECT_EQ(failed["error"], "port " + std::to_string(taken) + ": Address already in use");

  auto first = closed_port();
  auto running = b.listen(first);
  EXPECT_EQ(running["running"], true);
  EXPECT_EQ(running["port"], first);
  EXPECT_EQ(running["error"], nullptr);  // cleared by a new listen

  // Asking for the port already listened on keeps it rather than rebinding.
  EXPECT_EQ(b.listen(first)["port"], first);  // same port: kept
  auto second = closed_port();
  EXPECT_EQ(b.listen(second)["port"], second);
  // Status 0 means no answer came: the old port is no longer listened on.
  EXPECT_EQ(request(first, "GET", "/api/script/1").status, 0);  // the old port is closed
  EXPECT_EQ(request(second, "GET", "/api/script/1").status, 200);

  // A failed move leaves nothing running, and asking again fails again.
  b.listen(taken);
  auto kept = b.listen(taken);
  EXPECT_EQ(kept["running"], false);
  EXPECT_EQ(kept["error"], "port " + std::to_string(taken) + ": Address already in use");
  EXPECT_EQ(request(second, "GET", "/api/script/1").status, 0);

  auto third = closed_port();
  b.listen(third);
  // Port 0 stops the listener and clears both the port and the error.
  auto stopped = b.listen(0);  // port 0 stops and clears
  EXPECT_EQ(stopped["running"], false);
  EXPECT_EQ(stopped["port"], nullptr);
  EXPECT_EQ(stopped["error"], nullptr);
  EXPECT_EQ(request(third, "GET", "/api/script/1").status, 0);
}

TEST(BoxesGet, GivesTheBodyOrTheStatusAndBodyAsTheError) {
  Upstream web;
  web.script([](const Upstream::Seen& s) {
    if (s.target == "/card/12") return Upstream::Answer{200, "{\"member\":\"Ana\"}"};
    if (s.target == "/redirect") return Upstream::Answer{302, "moved"};
    if (s.target == "/latin1") return Upstream::Answer{200, "caf\xE9"};
    if (s.target == "/big") return Upstream::Answer{200, std::string(1024 * 1024 + 1, 'x')};
    if (s.target == "/full") return Upstream::Answer{200, std::string(1024 * 1024, 'y')};
    return Upstream::Answer{404, "no card"};
  });
  Boxes b;
  auto get = [&](const std::string& url) { return *b.t.call("boxes_get", {{"url", url}}); };

  auto ok = get(web.base() + "/card/12");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, "{\"member\":\"Ana\"}");
  EXPECT_EQ(web.seen()[0].method, "GET");
  // An answer below 400 is given back as its body and the redirect is not followed.
  EXPECT_EQ(get(web.base() + "/redirect").value, "moved");  // below 400, not followed
  // A body that is not valid UTF-8 gives empty text, and the call still succeeds.
  EXPECT_EQ(get(web.base() + "/latin1").value, "");         // not UTF-8: empty text
  // Exactly 1048576 bytes is accepted; one byte more is refused below with the limit in the text.
  EXPECT_EQ(get(web.base() + "/full").value.get<std::string>().size(), 1024u * 1024u);

  auto missing = get(web.base() + "/card/99");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "404: no card");

  auto big = get(web.base() + "/big");
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.value, web.base() + "/big: the answer is longer than 1048576 bytes");

  auto scheme = get("ftp://" + std::to_string(web.port()) + "/x");
  EXPECT_FALSE(scheme.ok);
  EXPECT_EQ(scheme.value, "not a web address: ftp://" + std::to_string(web.port()) + "/x");
  EXPECT_FALSE(get("HTTP://127.0.0.1/").ok);

  web.close();
  auto refused = get(web.base() + "/card/12");
  EXPECT_FALSE(refused.ok);
  // Once the server is closed, the error text starts with the address that was asked for.
  EXPECT_TRUE(refused.value.get<std::string>().starts_with(web.base() + "/card/12: ")) << refused.value;
}

}  // namespace
}  // namespace tarvo
