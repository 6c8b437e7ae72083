// The shared listener layer: keep-alive, the size and time bounds, refusal
// beyond the connection bound, and stopping.
#include <gtest/gtest.h>

#include <condition_variable>

#include "relay/support.h"
#include "util/http/server.h"

namespace tarvo::http {
namespace {

using namespace tarvo::testing;

std::unique_ptr<Server> serve(Limits limits, Handler handler) {
  auto server = Server::start("127.0.0.1", 0, limits, std::move(handler));
  if (!server) throw std::runtime_error(server.error());
  return std::move(server).value();
}

// Answers "{method} {target} {n body bytes}{ cut}".
void echo(Exchange& ex) {
  const auto& r = ex.request();
  ex.respond({200, "text/plain",
              r.method + " " + r.target + " " + std::to_string(r.body.size()) + (r.body_complete ? "" : " cut"), {}});
}

TEST(HttpServer, ServesSeveralRequestsOnAKeptAliveConnection) {
  auto server = serve({}, [](Exchange& ex) {
    ex.respond({201, "application/json", "{\"peer\":\"" + ex.request().peer_ip + "\"}", {{"X-Extra", "1"}}});
  });
  int fd = connect_to(server->port());
  std::string pending;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(send_all(fd, "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto r = read_reply(fd, pending);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "{\"peer\":\"127.0.0.1\"}");
    EXPECT_EQ(r.headers["content-type"], "application/json");
    EXPECT_EQ(r.headers["x-extra"], "1");
  }
  ::close(fd);
}

TEST(HttpServer, BoundsTheHeaderAndTheBody) {
  Limits cut;
  cut.max_header_bytes = 1024;
  cut.max_body_bytes = 10;
  cut.cut_long_bodies = true;
  Limits refuse = cut;
  refuse.cut_long_bodies = false;
  auto cutting = serve(cut, echo);
  auto refusing = serve(refuse, echo);

  EXPECT_EQ(request(cutting->port(), "GET", "/" + std::string(2000, 'a')).status, 431);
  EXPECT_EQ(request(cutting->port(), "POST", "/p", "0123456789").body, "POST /p 10");
  EXPECT_EQ(request(cutting->port(), "POST", "/p", "0123456789ABC").body, "POST /p 10 cut");
  EXPECT_EQ(request(refusing->port(), "POST", "/p", "0123456789").body, "POST /p 10");
  EXPECT_EQ(request(refusing->port(), "POST", "/p", "0123456789ABC").status, 413);

  // A chunked body is bounded the same way.
  int fd = connect_to(cutting->port());
  ASSERT_TRUE(send_all(fd, "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n89ABCDEF\r\n0\r\n\r\n"));
  std::string pending;
  EXPECT_EQ(read_reply(fd, pending).body, "POST /c 10 cut");
  ::close(fd);

  EXPECT_EQ(request(cutting->port(), "GET", "not a target").status, 400);
}

TEST(HttpServer, ABodyCutShortByTheClientIsHandledWithWhatArrived) {
  Limits limits;
  limits.read_timeout = std::chrono::milliseconds(300);
  std::mutex m;
  std::string got;
  auto server = serve(limits, [&](Exchange& ex) {
    std::lock_guard lock(m);
    got = ex.request().body + (ex.request().body_complete ? "" : "|partial");
    ex.respond({200, "text/plain", "", {}});
  });
  int fd = connect_to(server->port());
  ASSERT_TRUE(send_all(fd, "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nhalf"));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(m);
    return !got.empty();
  }));
  EXPECT_EQ(got, "half|partial");
  ::close(fd);
}

TEST(HttpServer, AnswersExpectContinueAndHead) {
  auto server = serve({}, echo);
  int fd = connect_to(server->port());
  ASSERT_TRUE(send_all(fd, "POST /e HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
  char buf[64] = {0};
  ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::string(buf).starts_with("HTTP/1.1 100 Continue")) << buf;
  ASSERT_TRUE(send_all(fd, "abc"));
  std::string pending;
  EXPECT_EQ(read_reply(fd, pending).body, "POST /e 3");

  ASSERT_TRUE(send_all(fd, "HEAD /h HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  auto head = read_reply(fd, pending);  // framed by Content-Length, but no bytes follow
  EXPECT_EQ(head.headers["content-length"], "9");
  EXPECT_EQ(head.body, "");
  ::close(fd);
}

TEST(HttpServer, AnUnansweredOrFailingHandlerGetsAnError) {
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
  int a = connect_to(server->port()), b = connect_to(server->port());
  ASSERT_TRUE(eventually([&] { return server->connections() == 2; }));
  auto refused = request(server->port(), "GET", "/x");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "Busy");
  ::close(a);
  ::close(b);
  ASSERT_TRUE(eventually([&] { return server->connections() == 0; }));
  EXPECT_EQ(request(server->port(), "GET", "/x").body, "GET /x 0");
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
  int idle = connect_to(port);
  ASSERT_TRUE(eventually([&] { return server->connections() == 1; }));
  Reply slow;
  std::thread t([&] {
    int fd = connect_to(port);
    send_all(fd, "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string pending;
    slow = read_reply(fd, pending);
    ::close(fd);
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  server->stop();
  char c;
  EXPECT_EQ(::recv(idle, &c, 1, 0), 0);  // closed by the stop
  EXPECT_EQ(connect_to(port), -1);       // no longer accepting
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  t.join();
  EXPECT_EQ(slow.body, "finished");
  EXPECT_EQ(slow.headers["connection"], "close");
  server->drain();
  EXPECT_EQ(server->connections(), 0u);
  ::close(idle);
}

TEST(HttpServer, BindFailuresCarryTheSystemText) {
  auto first = serve({}, echo);
  auto second = Server::start("127.0.0.1", first->port(), {}, echo);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Address already in use");
}

}  // namespace
}  // namespace tarvo::http
