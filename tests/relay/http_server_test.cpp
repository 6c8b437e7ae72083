// The shared listener layer: keep-alive, the size and time bounds, strict
// framing, slow clients, refusal beyond the connection bounds, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "http/server.h"
#include "relay/support.h"

namespace tarvo::http {
namespace {

using namespace tarvo::testing;

// Port 0 lets the system choose a free port, which is read back later through port(). A failed
// start throws with the server's error text, so the test stops at once.
std::unique_ptr<Server> serve(Limits limits, Handler handler) {
  auto server = Server::start("127.0.0.1", 0, limits, std::move(handler));
  if (!server) throw std::runtime_error(server.error());
  return std::move(server).value();
}

// Answers "{method} {target} {n body bytes}".
void echo(Exchange& ex) {
  // The body size is counted after framing is removed, so a chunked body reports its decoded
  // length. For example, two bytes sent in one chunk report 2.
  const auto& r = ex.request();
  ex.respond({200, "text/plain", r.method + " " + r.target + " " + std::to_string(r.body.size()), {}});
}

namespace net = tarvo::platform::net;

// Whether the server has closed `fd` (after any answer) within `limit`.
bool closed_within(const Socket& fd, std::chrono::milliseconds limit) {
  // The deadline is fixed once. Each wait gets only the time remaining, so rounds that read data
  // without a close cannot stretch the total past limit.
  auto end = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    auto ready = net::wait_readable(fd.handle(), left);
    // A failed or timed-out wait loops back. The deadline check at the top of the loop is what
    // ends the wait.
    if (!ready || !*ready) continue;
    // Any answer bytes still arriving are read and thrown away. Only end of stream, or a reset,
    // counts as the server having closed.
    auto got = net::recv(fd.handle(), buf, sizeof buf);
    if ((!got.failed() && got.bytes == 0) || (got.failed() && net::reset(got.error))) return true;
  }
}

// The end of the stream, without an error.
bool at_end(const net::Io& io) { return !io.failed() && io.bytes == 0; }

// All three requests share one socket, and pending is passed to every read_reply on that
// connection. Each reply must be complete before the next request is sent.
TEST(HttpServer, ServesSeveralRequestsOnAKeptAliveConnection) {
  auto server = serve({}, [](Exchange& ex) {
    // The body carries the peer address the server recorded. The header lookups below use
    // lower-case names.
    ex.respond({201, "application/json", "{\"peer\":\"" + ex.request().peer_ip + "\"}", {{"X-Extra", "1"}}});
  });
  auto fd = connect_to(server->port());
  std::string pending;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(send_all(fd.handle(), "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto r = read_reply(fd.handle(), pending);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "{\"peer\":\"127.0.0.1\"}");
    EXPECT_EQ(r.headers["content-type"], "application/json");
    EXPECT_EQ(r.headers["x-extra"], "1");
  }
}

TEST(HttpServer, BoundsTheHeaderAndTheBody) {
  Limits limits;
  // Both bounds are small. A 2000-byte target overruns the 1024-byte head bound, and a 10-byte
  // body is exactly at the body bound.
  limits.max_header_bytes = 1024;
  limits.max_body_bytes = 10;
  std::atomic<int> handled{0};
  auto server = serve(limits, [&](Exchange& ex) {
    ++handled;
    echo(ex);
  });

  // The request head alone exceeds max_header_bytes, so the server answers 431.
  EXPECT_EQ(request(server->port(), "GET", "/" + std::string(2000, 'a')).status, 431);
  // A body of exactly max_body_bytes is accepted and handled.
  EXPECT_EQ(request(server->port(), "POST", "/p", "0123456789").body, "POST /p 10");
  // A 13-byte body is three bytes over the bound, so it is refused with 413.
  EXPECT_EQ(request(server->port(), "POST", "/p", "0123456789ABC").status, 413);

  // A chunked body is bounded the same way.
  auto fd = connect_to(server->port());
  // The two 8-byte chunks total 16 bytes, which exceeds the 10-byte bound even though no
  // Content-Length announces it in advance.
  ASSERT_TRUE(send_all(
      fd.handle(),
      "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n89ABCDEF\r\n0\r\n\r\n"));
  std::string pending;
  EXPECT_EQ(read_reply(fd.handle(), pending).status, 413);
  fd.reset();
  // Of the requests so far, only the 10-byte POST reached the handler. The refused ones never did.
  EXPECT_EQ(handled, 1);

  // A malformed target is refused with 400 and is never handled.
  EXPECT_EQ(request(server->port(), "GET", "not a target").status, 400);
}

TEST(HttpServer, RefusesBadlyFramedRequestsWithoutHandlingThem) {
  Limits limits;
  limits.max_body_bytes = 64;
  // Cases that stop sending without closing must still receive their 400 within this short grace.
  limits.transfer_grace = std::chrono::milliseconds(200);
  std::atomic<int> handled{0};
  auto server = serve(limits, [&](Exchange& ex) {
    ++handled;
    echo(ex);
  });
  struct Case {
    const char* what;
    std::string bytes;
    bool end_sending;  // the client closes its side after the bytes
    int status;
  } cases[] = {
      {"body shorter than its length, then the end", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
       true, 400},
      {"body shorter than its length, then silence", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
       false, 400},
      {"chunk size not hexadecimal",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", false, 400},
      {"chunk cut short, then the end", "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
       true, 400},
      {"no last chunk, then silence", "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n",
       false, 400},
      {"chunk data longer than its size",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabcd\r\n0\r\n\r\n", false, 400},
      {"body over the cap by its length", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 65\r\n\r\n", false, 413},
      {"coding other than chunked", "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc", false, 400},
      {"chunked not the last coding",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", false, 400},
      {"chunked twice",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       false, 400},
      {"length before coding",
       "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false, 400},
      {"coding before length",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n", false, 400},
      {"unknown coding before length",
       "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", false, 400},
      {"conflicting lengths", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
       false, 400},
      {"conflicting lengths in one field", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3, 4\r\n\r\nabcd", false,
       400},
      {"length not a number", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3x\r\n\r\nabc", false, 400},
      {"no Host on HTTP/1.1", "GET /p HTTP/1.1\r\n\r\n", false, 400},
      {"two Hosts", "GET /p HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", false, 400},
      {"two Hosts on HTTP/1.0", "GET /p HTTP/1.0\r\nHost: x\r\nHost: y\r\n\r\n", false, 400},
  };
  // Each case gets a fresh connection, because every refusal must carry Connection: close and end
  // the socket.
  for (const auto& c : cases) {
    auto fd = connect_to(server->port());
    ASSERT_TRUE(send_all(fd.handle(), c.bytes)) << c.what;
    // This half-closes the socket: the server sees the end of the stream, but the client can still
    // read the answer.
    if (c.end_sending) net::shutdown(fd.handle(), net::Shutdown::send);
    std::string pending;
    auto reply = read_reply(fd.handle(), pending);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.headers["connection"], "close") << c.what;
    // The header alone is not enough; the socket must actually be closed. The 30 s limit only
    // guards against a hung test.
    EXPECT_TRUE(closed_within(fd, std::chrono::seconds(30))) << c.what;
  }
  // None of the misframed requests may have reached the handler.
  EXPECT_EQ(handled, 0);
  // Well framed, for comparison: handled.
  EXPECT_EQ(request(server->port(), "POST", "/p", "abc").body, "POST /p 3");
  auto fd = connect_to(server->port());
  // "gzip, chunked" ends with chunked, so it is accepted, unlike the "chunked, gzip" case. The
  // handler sees the decoded 2-byte body.
  ASSERT_TRUE(send_all(fd.handle(),
                       "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"));
  std::string pending;
  EXPECT_EQ(read_reply(fd.handle(), pending).body, "POST /c 2");
}

TEST(HttpServer, AnswersHttp10AsItExpects) {
  Limits limits;
  limits.idle_timeout = std::chrono::minutes(10);  // a connection kept by mistake stays open all along
  auto server = serve(limits, echo);
  // Without keep-alive: the answer, then the connection ends.
  auto fd = connect_to(server->port());
  // An HTTP/1.0 request with no keep-alive and no Host header. Host is only required on 1.1.
  ASSERT_TRUE(send_all(fd.handle(), "GET /a HTTP/1.0\r\n\r\n"));
  std::string pending;
  auto once = read_reply(fd.handle(), pending);
  EXPECT_EQ(once.body, "GET /a 0");
  // Because the idle timeout is 10 minutes, a close within 60 s can only come from the server
  // ending the connection after its answer.
  EXPECT_TRUE(closed_within(fd, std::chrono::seconds(60)));

  // With keep-alive: said so, framed by its length, and the connection serves on.
  fd = connect_to(server->port());
  pending.clear();
  for (const char* target : {"/b", "/c"}) {
    // The same socket is reused for both targets, so the first keep-alive answer must leave the
    // connection open.
    ASSERT_TRUE(send_all(fd.handle(), std::string("GET ") + target + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    auto kept = read_reply(fd.handle(), pending);
    EXPECT_EQ(kept.body, std::string("GET ") + target + " 0");
    EXPECT_EQ(kept.headers["connection"], "keep-alive");
    // A 1.0 keep-alive answer cannot use chunked framing. Its Content-Length must therefore match
    // the body exactly.
    EXPECT_EQ(kept.headers["content-length"], std::to_string(kept.body.size()));
  }
}

TEST(HttpServer, AnswersExpectContinueAndHead) {
  auto server = serve({}, echo);
  auto fd = connect_to(server->port());
  // Only the head is sent, without the body. The server must send the interim 100 Continue before
  // the client sends the 3 bytes.
  ASSERT_TRUE(
      send_all(fd.handle(), "POST /e HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
  char buf[64] = {0};
  // A single recv must start with the interim line. Reading at most 63 bytes into the zeroed
  // 64-byte buf keeps it zero-terminated.
  auto n = net::recv(fd.handle(), buf, sizeof buf - 1);
  ASSERT_FALSE(n.failed()) << net::error_text(n.error);
  ASSERT_GT(n.bytes, 0u);
  EXPECT_TRUE(std::string(buf).starts_with("HTTP/1.1 100 Continue")) << buf;
  ASSERT_TRUE(send_all(fd.handle(), "abc"));
  std::string pending;
  EXPECT_EQ(read_reply(fd.handle(), pending).body, "POST /e 3");

  ASSERT_TRUE(send_all(fd.handle(), "HEAD /h HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  auto head = read_reply(fd.handle(), pending);  // framed by Content-Length, but no bytes follow
  // 9 is the length of the body echo would send for this request, "HEAD /h 0".
  EXPECT_EQ(head.headers["content-length"], "9");
  EXPECT_EQ(head.body, "");
}

TEST(HttpServer, AnUnansweredOrFailingHandlerGetsAnError) {
  // This handler never calls respond. Both a plain return without answering and a thrown exception
  // must become 500.
  auto server = serve({}, [](Exchange& ex) {
    if (ex.request().target == "/throw") throw std::runtime_error("x");
  });
  EXPECT_EQ(request(server->port(), "GET", "/quiet").status, 500);
  EXPECT_EQ(request(server->port(), "GET", "/throw").status, 500);
}

TEST(HttpServer, RefusesConnectionsBeyondTheBound) {
  Limits limits;
  limits.max_connections = 2;
  auto server = serve(limits, echo);
  auto a = connect_to(server->port()), b = connect_to(server->port());
  // The test waits until the server has counted both idle connections, so the bound is full before
  // the third arrives.
  ASSERT_TRUE(eventually([&] { return server->connections() == 2; }));
  // The connection beyond the bound gets an immediate 503 with body Busy instead of waiting for a
  // slot.
  auto refused = request(server->port(), "GET", "/x");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "Busy");
  a.reset();
  b.reset();
  // Closing both connections frees their slots, and only then is a new request served.
  ASSERT_TRUE(eventually([&] { return server->connections() == 0; }));
  EXPECT_EQ(request(server->port(), "GET", "/x").body, "GET /x 0");
}

TEST(HttpServer, RefusesRequestsBeyondTheHandlerBound) {
  Limits limits;
  limits.max_connections = 2;
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  bool release = false;
  // Each handler records its entry, then blocks until release is set. Two held requests fill
  // max_connections.
  auto server = serve(limits, [&](Exchange& ex) {
    std::unique_lock lock(m);
    ++inside;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    ex.respond({200, "text/plain", "done", {}});
  });
  std::vector<Socket> held;
  for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
    held.push_back(connect_from(ip, server->port()));
    ASSERT_TRUE(send_all(held.back().handle(), "GET /h HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  {
    std::unique_lock lock(m);
    // Both handlers are now inside and blocked, so no handler slot is free for the third request.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return inside == 2; }));
  }
  auto third = connect_from("127.0.0.4", server->port());
  ASSERT_TRUE(send_all(third.handle(), "GET /t HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string pending;
  // The third request is refused while the two handlers are still waiting.
  EXPECT_EQ(read_reply(third.handle(), pending).status, 503);
  third.reset();
  {
    // release is set under the mutex before notify_all. A handler woken early rechecks the
    // predicate under the same lock.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  for (auto& fd : held) {
    std::string p;
    // Once released, each blocked handler answers on its own connection.
    EXPECT_EQ(read_reply(fd.handle(), p).body, "done");
    fd.reset();
  }
}

TEST(HttpServer, BoundsTheBodiesBeingReadAtOnce) {
  Limits limits;
  // The total of all bodies being read at the same time may not exceed 100 bytes.
  limits.max_total_body_bytes = 100;
  auto server = serve(limits, echo);
  auto first = connect_from("127.0.0.2", server->port());
  // Only 3 of the 80 announced bytes are sent. The full 80 is what is expected to count against
  // the total once the head is read.
  ASSERT_TRUE(send_all(first.handle(), "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 80\r\n\r\nabc"));
  // 80 bytes are promised once the server has read the first head (on a
  // busy machine that may take a while): 30 more would pass the bound.
  int status = 0;
  // The request is retried every 50 ms, up to 100 times, until the server has read the first head.
  // At that point 80 + 30 = 110 exceeds 100.
  for (int i = 0; i < 100 && status != 503; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = request(server->port(), "POST", "/b", std::string(30, 'b')).status;
  }
  EXPECT_EQ(status, 503);
  // 80 + 20 = 100 is exactly at the bound, so this request is still served.
  EXPECT_EQ(request(server->port(), "POST", "/b", std::string(20, 'b')).body, "POST /b 20");
  // 3 + 77 completes the 80-byte body that was announced.
  ASSERT_TRUE(send_all(first.handle(), std::string(77, 'a')));
  std::string pending;
  EXPECT_EQ(read_reply(first.handle(), pending).body, "POST /a 80");
  first.reset();
  // The first body stays counted until its handler has finished, which may
  // be just after its answer reached us.
  std::string body;
  // The first iteration does not sleep. The request is retried until the first 80 bytes are
  // released, after which 30 bytes alone fits within the bound.
  for (int i = 0; i < 100 && body != "POST /b 30"; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    body = request(server->port(), "POST", "/b", std::string(30, 'b')).body;
  }
  EXPECT_EQ(body, "POST /b 30");
}

// 128 connections that send their request a piece at a time, or never read
// their answer, from one address or from 16, while a normal client asks.
TEST(HttpServer, TricklingClientsDoNotKeepANormalClientOut) {
  // Three ways to hold a connection open: a head that never ends, a body sent a byte at a time,
  // and a large answer the client never reads.
  enum class Trickle { HeadLines, BodyBytes, UnreadAnswers };
  // The /big answer is 512 KiB. The UnreadAnswers connections request it and never read it.
  const std::string big(512 * 1024, 'x');
  // No trickler is cut for minutes: a normal client kept waiting behind them
  // would wait that long.
  Limits limits;
  limits.head_timeout = std::chrono::minutes(3);
  limits.read_timeout = std::chrono::minutes(6);
  limits.transfer_grace = std::chrono::minutes(3);
  limits.write_timeout = std::chrono::minutes(3);
  auto server = serve(limits, [&](Exchange& ex) {
    ex.respond({200, "text/plain", ex.request().target == "/big" ? big : std::string("ok"), {}});
  });
  auto port = server->port();
  for (bool spread : {false, true}) {
    for (auto trickle : {Trickle::HeadLines, Trickle::BodyBytes, Trickle::UnreadAnswers}) {
      std::string what = std::string(spread ? "16 addresses, " : "one address, ") +
                         (trickle == Trickle::HeadLines   ? "head lines"
                          : trickle == Trickle::BodyBytes ? "body bytes"
                                                          : "unread answers");
      std::string opening = trickle == Trickle::HeadLines ? "GET /t HTTP/1.1\r\nHost: x\r\n"
                            : trickle == Trickle::BodyBytes
                                ? "POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"
                                : "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
      std::string piece = trickle == Trickle::HeadLines ? "X-Trickle: 1\r\n" : trickle == Trickle::BodyBytes ? "a" : "";
      std::vector<Socket> fds;
      for (int i = 0; i < 128; ++i) {
        std::string ip = spread ? "127.0.0." + std::to_string(10 + i / 8) : "127.0.0.2";
        auto fd = connect_from(ip.c_str(), port, trickle == Trickle::UnreadAnswers ? 4096 : 0);
        ASSERT_TRUE(fd.valid()) << what;
        send_all(fd.handle(), opening);
        fds.push_back(std::move(fd));
      }
      std::atomic<bool> done{false};
      // Every 100 ms, each connection receives one more piece, so none of them goes silent. The
      // UnreadAnswers case sends nothing further.
      std::thread trickler([&] {
        while (!done) {
          if (!piece.empty())
            for (auto& fd : fds) send_now(fd.handle(), piece);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
      // This gives the server time to read the openings before the normal client asks.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));

      auto start = std::chrono::steady_clock::now();
      auto normal = request(port, "GET", "/n");
      // The request is timed so the check below can tell serving alongside the tricklers apart
      // from serving after their multi-minute bounds.
      auto took = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(normal.body, "ok") << what;
      EXPECT_LT(took, std::chrono::seconds(60)) << what << ": served beside the tricklers, not after them";
      // The trickler is stopped and joined before the answers are counted, so no pieces are sent
      // while the sockets are being read.
      done = true;
      trickler.join();

      // One address may hold 16 connections; the others were answered 503 at once.
      int refused = 0;
      for (auto& fd : fds) {
        char head[16] = {0};
        // The wait is zero, so only answers already sent are counted. A socket with nothing to
        // read is skipped.
        auto ready = net::wait_readable(fd.handle(), std::chrono::milliseconds(0));
        if (!ready || !*ready) continue;
        // 12 bytes is exactly the length of "HTTP/1.1 503".
        auto got = net::recv(fd.handle(), head, 12);
        if (!got.failed() && got.bytes == 12 && std::string_view(head, 12) == "HTTP/1.1 503") ++refused;
      }
      if (!spread) {
        // 128 connections from one address, minus the 16 it may hold, leaves 112 refused.
        EXPECT_EQ(refused, 112) << what;
      } else if (trickle != Trickle::UnreadAnswers) {
        // Each of the 16 addresses holds 8 connections, below its 16, so none is refused. The
        // unread-answer case is not counted here.
        EXPECT_EQ(refused, 0) << what;
      }
      fds.clear();
      // After the sockets close, the server's count must return to zero before the next round
      // starts.
      ASSERT_TRUE(eventually([&] { return server->connections() == 0; }, std::chrono::seconds(60))) << what;
    }
  }
}

TEST(HttpServer, CutsClientsThatMissTheirDeadlinesWithoutHandlingThem) {
  Limits limits;
  limits.head_timeout = std::chrono::milliseconds(300);
  limits.idle_timeout = std::chrono::milliseconds(300);
  limits.transfer_grace = std::chrono::milliseconds(200);
  // The minimum transfer rate is set high. The later 8 MiB answer left unread by its client falls
  // behind it.
  limits.min_transfer_rate = 64 * 1024 * 1024;
  // Every other bound minutes away, so that only these deadlines can cut.
  limits.read_timeout = std::chrono::minutes(10);
  limits.write_timeout = std::chrono::minutes(10);
  std::atomic<int> handled{0};
  const std::string big(8 * 1024 * 1024, 'x');
  auto server = serve(limits, [&](Exchange& ex) {
    if (ex.request().target != "/big") ++handled;
    ex.respond({200, "text/plain", ex.request().target == "/big" ? big : std::string("ok"), {}});
  });
  auto port = server->port();
  struct Case {
    const char* what;
    std::string opening, piece;
    int status;  // 0: closed without an answer
  } cases[] = {
      {"a head line every 100 ms", "GET /t HTTP/1.1\r\nHost: x\r\n", "X-Trickle: 1\r\n", 408},
      {"a body byte every 100 ms", "POST /t HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n", "a", 400},
      {"a chunk byte every 100 ms", "POST /t HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n", "a",
       400},
      {"nothing at all", "", "", 0},
  };
  for (const auto& c : cases) {
    auto fd = connect_from("127.0.0.2", port, 0, std::chrono::minutes(2));
    auto start = std::chrono::steady_clock::now();
    send_all(fd.handle(), c.opening);
    std::atomic<bool> done{false};
    std::thread trickler([&] {
      // The piece-less case sends nothing at all, so the server sees only an open, silent
      // connection.
      while (!done && !c.piece.empty()) {
        send_now(fd.handle(), c.piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    std::string pending;
    auto reply = read_reply(fd.handle(), pending);
    done = true;
    trickler.join();
    EXPECT_EQ(reply.status, c.status) << c.what;
    // Each deadline here is at most 300 ms. 30 s leaves wide room while staying far below the
    // 10-minute bounds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.what << ": cut by its deadline";
  }
  // None of the cut requests reached the handler. /big is excluded from the count because it is
  // served later.
  EXPECT_EQ(handled, 0);

  // A kept-alive connection that asks nothing more is closed after the idle time.
  auto idle = connect_from("127.0.0.2", port);
  ASSERT_TRUE(send_all(idle.handle(), "GET /n HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string pending;
  EXPECT_EQ(read_reply(idle.handle(), pending).body, "ok");
  // After its answer, the connection stays idle past the 300 ms idle_timeout, so the server must
  // close it.
  EXPECT_TRUE(closed_within(idle, std::chrono::seconds(30)));
  idle.reset();

  // A client that does not read an 8 MiB answer loses its connection once
  // the answer falls behind the minimum rate.
  auto unread = connect_from("127.0.0.2", port, 4096);
  ASSERT_TRUE(send_all(unread.handle(), "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Nothing more is read from the socket. The server must drop it on its own, which shows as its
  // count returning to zero.
  EXPECT_TRUE(eventually([&] { return server->connections() == 0; }, std::chrono::seconds(30)));
}

TEST(HttpServer, StopClosesWaitingConnectionsAndLetsRunningRequestsFinish) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false, entered = false;
  auto server = serve({}, [&](Exchange& ex) {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    ex.respond({200, "text/plain", "finished", {}});
  });
  auto port = server->port();
  // An open connection that sends no request, used to check that stop closes it.
  auto idle = connect_to(port);
  ASSERT_TRUE(eventually([&] { return server->connections() == 1; }));
  Reply slow;
  std::thread t([&] {
    auto fd = connect_to(port);
    send_all(fd.handle(), "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string pending;
    slow = read_reply(fd.handle(), pending);
  });
  {
    std::unique_lock lock(m);
    // stop is called only after the slow request is inside its blocked handler.
    cv.wait(lock, [&] { return entered; });
  }
  server->stop();
  char c;
  EXPECT_TRUE(at_end(net::recv(idle.handle(), &c, 1)));  // closed by the stop
  EXPECT_FALSE(connect_to(port).valid());                // no longer accepting
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  t.join();
  EXPECT_EQ(slow.body, "finished");
  // A request still running when stop was called is answered with Connection: close.
  EXPECT_EQ(slow.headers["connection"], "close");
  server->drain();
  // After drain, no connection may remain counted.
  EXPECT_EQ(server->connections(), 0u);
}

TEST(HttpServer, BindFailuresCarryTheSystemText) {
  auto first = serve({}, echo);
  // Binding the port the first server already holds must fail.
  auto second = Server::start("127.0.0.1", first->port(), {}, echo);
  ASSERT_FALSE(second.ok());
  // The error is the system's message for the failed bind, compared literally.
  EXPECT_EQ(second.error(), "Address already in use");
}

}  // namespace
}  // namespace tarvo::http
