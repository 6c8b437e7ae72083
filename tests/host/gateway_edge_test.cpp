// The gateway against clients that misbehave: heads, bodies and readers
// that trickle, broken framing, hop-by-hop fields, HTTP/1.0 clients and
// targets that can't be passed on. The workers are a small fake that counts
// and records what reaches it, so a test can tell that nothing did.
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "host/fake_package.h"
#include "host/gateway.h"
#include "host/http_client.h"
#include "host/socket.h"
#include "host/support.h"
#include "host/trickle.h"
#include "platform/net.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace net = tarvo::platform::net;

// A worker that reads one request per connection (head and a
// Content-Length body), records its head, answers `answer` followed by
// `extra_body` bytes of "x", and closes.
class FakeWorker {
 public:
  explicit FakeWorker(std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok", std::size_t extra_body = 0)
      : answer_(std::move(answer)), extra_(extra_body) {
    auto listener = net::listen(net::loopback(0), {.backlog = 64});
    if (!listener) throw std::runtime_error("FakeWorker: " + listener.error());
    listen_ = std::move(listener).value();
    auto address = net::local_address(listen_.fd());
    if (!address) throw std::runtime_error("FakeWorker: " + address.error());
    port_ = address->port();
    thread_ = std::thread([this] { loop(); });
  }
  ~FakeWorker() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  int requests() const { return requests_; }
  std::vector<std::string> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void loop() {
    while (!stop_) {
      auto ready = net::wait_readable(listen_.fd(), 50ms);
      if (!ready || !*ready) continue;
      auto accepted = net::accept(listen_);
      if (!accepted) continue;
      Socket c(std::move(accepted).value());
      std::string in;
      char buf[65536];
      std::size_t end = std::string::npos;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        auto n = net::recv(c.fd(), buf, sizeof buf);
        if (n.failed() || n.bytes == 0) break;
        in.append(buf, n.bytes);
      }
      if (end == std::string::npos) continue;
      std::string head = in.substr(0, end + 4);
      std::size_t length = 0;
      for (std::string_view key : {"Content-Length: ", "content-length: "})
        if (auto at = head.find(key); at != std::string::npos) length = std::stoul(head.substr(at + key.size()));
      std::size_t have = in.size() - end - 4;
      while (have < length) {
        auto n = net::recv(c.fd(), buf, sizeof buf);
        if (n.failed() || n.bytes == 0) break;
        have += n.bytes;
      }
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      ++requests_;
      send_all(c.fd(), answer_);
      const std::string chunk(65536, 'x');
      for (std::size_t sent = 0; sent < extra_ && !stop_; sent += chunk.size())
        if (!send_all(c.fd(), chunk.substr(0, std::min(chunk.size(), extra_ - sent)))) break;
    }
  }
  static bool send_all(net::Handle fd, const std::string& s) {
    for (std::size_t off = 0; off < s.size();) {
      auto n = net::send(fd, s.data() + off, s.size() - off);
      if (n.failed() || n.bytes == 0) return false;
      off += n.bytes;
    }
    return true;
  }

  std::string answer_;
  std::size_t extra_;
  Socket listen_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// Under wine, a gateway stop may not end while a connection still waits on
// the event loop (its pending receive is never aborted); the tests that
// leave one are skipped there.
#ifdef _WIN32
#define SKIP_WHERE_A_KEPT_ALIVE_STOP_HANGS() \
  GTEST_SKIP() << "a stop with a connection waiting on the loop may not end under wine"
#else
#define SKIP_WHERE_A_KEPT_ALIVE_STOP_HANGS() (void)0
#endif

class GatewayEdge : public ::testing::Test {
 protected:
  void start(GatewayOptions options = {}, std::unique_ptr<FakeWorker> worker = std::make_unique<FakeWorker>()) {
    worker_ = std::move(worker);
    std::vector<PhpWorker> workers;
    for (int i = 0; i < 4; ++i) workers.push_back(PhpWorker{std::nullopt, worker_->port(), {}});
    pool_ = std::make_shared<WorkerPool>(std::move(workers));
    auto server = GatewayServer::listen(0);
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
    port_ = server_->port();
    thread_ = spawn_gateway_thread(server_, pool_, dir_.path(), "1.0", options);
  }
  void TearDown() override {
    if (server_) server_->unblock();
    if (thread_.joinable()) thread_.join();
  }
  Socket connect() {
    auto s = connect_loopback(port_, 2s);
    EXPECT_TRUE(s) << s.error();
    return s ? std::move(s).value() : Socket();
  }
  static void send_text(const Socket& s, const std::string& text) {
    auto sent = net::send(s.fd(), text.data(), text.size());
    ASSERT_FALSE(sent.failed()) << net::error_text(sent.error);
    ASSERT_EQ(sent.bytes, text.size());
  }
  // Reads one answer from `s`, waiting at most `timeout`.
  static HttpReply read_answer(const Socket& s, bool head_only = false, std::chrono::milliseconds timeout = 5s) {
    namespace http = boost::beast::http;
    HttpReply out;
    TimedStream stream(s.fd(), timeout, timeout);
    static thread_local boost::beast::flat_buffer buffer;
    buffer.clear();
    http::response_parser<http::string_body> parser;
    parser.body_limit(kNoBodyLimit);
    if (head_only) parser.skip(true);
    boost::beast::error_code ec;
    http::read(stream, buffer, parser, ec);
    if (ec) {
      out.error = ec.message();
      return out;
    }
    out.status = static_cast<int>(parser.get().result_int());
    for (const auto& f : parser.get())
      out.headers.emplace_back(std::string(to_std(f.name_string())), std::string(to_std(f.value())));
    out.body = std::move(parser.get().body());
    return out;
  }
  // Whether the peer closed `s` within `timeout` (data before the close is
  // dropped).
  static bool closed_within(const Socket& s, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    char buf[65536];
    while (Clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      auto ready = net::wait_readable(s.fd(), std::max(left, std::chrono::milliseconds(1)));
      if (!ready || !*ready) continue;
      auto n = net::recv(s.fd(), buf, sizeof buf, /*dont_wait=*/true);
      if ((!n.failed() && n.bytes == 0) || (n.failed() && !net::would_block(n.error))) return true;
    }
    return false;
  }
  std::size_t free_workers() {
    std::lock_guard lock(pool_->free_mutex);
    return pool_->free.size();
  }

  TempDir dir_;
  std::unique_ptr<FakeWorker> worker_;
  std::shared_ptr<WorkerPool> pool_;
  std::shared_ptr<GatewayServer> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

TEST_F(GatewayEdge, TricklingHeadsHoldNoRequestSlotAndAreCutAtTheirDeadline) {
  SKIP_WHERE_A_KEPT_ALIVE_STOP_HANGS();
  GatewayOptions options;
  // Long enough that the normal requests below are served while every
  // trickling head still holds its connection.
  options.head_timeout = 20s;
  start(options);
  std::vector<Socket> tricklers;
  for (int i = 0; i < 128; ++i) {
    tricklers.push_back(connect());
    send_text(tricklers.back(), "GET /echo HTTP/1.1\r\n");
  }
  std::atomic<bool> done{false};
  std::thread feed([&] {
    // A header line on every connection every 300 ms, never the end.
    while (!done) {
      for (auto& t : tricklers) (void)net::send(t.fd(), "X-Slow: 1\r\n", 11);
      std::this_thread::sleep_for(300ms);
    }
  });
  for (int i = 0; i < 3; ++i) {
    auto reply = http_get(port_, "/echo");
    EXPECT_EQ(reply.status, 200) << reply.error << reply.body;
    std::this_thread::sleep_for(200ms);
  }
  int open = 0;
  for (auto& t : tricklers) open += !closed_within(t, 1ms);
  EXPECT_EQ(open, 128) << "a normal client is served while 128 heads trickle in, not once they are cut";
  int closed = 0;
  for (auto& t : tricklers) closed += closed_within(t, 60s);
  done = true;
  feed.join();
  EXPECT_EQ(closed, 128) << "every trickling head is cut at its deadline";
  EXPECT_EQ(worker_->requests(), 3);
}

TEST_F(GatewayEdge, SlowBodiesAndSlowReadersAreCutByTheMinimumRate) {
  GatewayOptions options;
  options.min_rate = 4096;
  options.rate_window = 500ms;
  options.memory_body = 64 * 1024;
  start(options, std::make_unique<FakeWorker>("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 48u << 20));

  // A body byte every 200 ms, for up to a minute: refused by the minimum
  // rate while it still trickles (every read gets its byte in time, so no
  // other bound could cut it then), before any worker sees it.
  auto body = connect();
  send_text(body, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
  constexpr int kDrops = 300;
  std::atomic<bool> answered{false};
  std::atomic<int> dripped{0};
  std::thread drip([&] {
    for (int i = 0; i < kDrops && !answered.load(); ++i) {
      if (net::send(body.fd(), "a", 1).bytes != 1) return;
      ++dripped;
      std::this_thread::sleep_for(200ms);
    }
  });
  auto refused = read_answer(body, false, 90s);
  answered = true;
  drip.join();
  EXPECT_EQ(refused.status, 400) << refused.error;
  EXPECT_LT(dripped.load(), kDrops) << "the body was cut while it still trickled";
  EXPECT_EQ(worker_->requests(), 0);

  // A client that never reads a 48 MiB answer: the answer is cut, its
  // worker released.
  auto reader = connect();
  send_text(reader, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(wait_until(std::chrono::seconds(60), [&] { return worker_->requests() == 1; }));
  EXPECT_TRUE(wait_until(std::chrono::seconds(60), [&] { return free_workers() == 4; }))
      << "the worker is given back once the reader falls behind";
}

TEST_F(GatewayEdge, TricklingBodiesHoldNoRequestSlot) {
  SKIP_WHERE_A_KEPT_ALIVE_STOP_HANGS();
  GatewayOptions options;
  options.rate_window = 1s;  // cut the senders often, so they reconnect
  start(options);
  constexpr int kSenders = 200;
  const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
  TricklingSenders senders(port_, kSenders, head);
  ASSERT_TRUE(wait_until(std::chrono::seconds(20), [&] { return senders.connected() >= kSenders; }));
  // Normal requests while the bodies trickle and their senders come back.
  for (int i = 0; i < 12; ++i) {
    HttpRequest r;
    r.method = "POST";
    r.target = "/echo";
    r.body = "{\"n\":" + std::to_string(i) + "}";
    auto reply = http_exchange(port_, r);
    EXPECT_EQ(reply.status, 200) << i << ": " << reply.error << reply.body;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(wait_until(std::chrono::seconds(20), [&] { return senders.cuts() >= kSenders; }))
      << "the trickling bodies are cut by the minimum rate";
  senders.stop();
  EXPECT_EQ(worker_->requests(), 12) << "no trickled body reaches a worker";
}

TEST_F(GatewayEdge, MalformedRequestsNeverReachAWorker) {
  start();
  struct Case {
    const char* name;
    std::string text;
    bool end_input;  // the client then stops sending
  } cases[] = {
      {"body stops early", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", true},
      {"bad chunk size", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
       false},
      {"chunked stops early", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true},
      {"chunk without its end",
       "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n", false},
      {"coding not ending in chunked", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc", true},
      {"chunked then another coding", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
       false},
      {"chunked twice",
       "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       false},
      {"chunked with a length",
       "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       false},
      {"two lengths", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false},
      {"no Host", "GET /echo HTTP/1.1\r\n\r\n", false},
      {"two Hosts", "GET /echo HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", false},
      {"two Hosts on HTTP/1.0", "GET /echo HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", false},
      {"not HTTP", "NOT AN HTTP REQUEST\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    auto s = connect();
    send_text(s, c.text);
    if (c.end_input) net::shutdown(s.fd(), net::Shutdown::send);
    auto reply = read_answer(s);
    EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.error;
    EXPECT_EQ(reply.body, R"({"message":"Bad request"})") << c.name;
  }
  EXPECT_EQ(worker_->requests(), 0);

  // A body announced beyond the limit is refused before it is sent.
  auto announced = connect();
  send_text(announced, "PUT /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 16777217\r\n\r\n");
  EXPECT_EQ(read_answer(announced).status, 413);

  // A chunked body that crosses the limit midway is refused whole.
  HttpRequest big;
  big.method = "POST";
  big.target = "/echo";
  big.body = std::string(kMaxRequestBody + 1, 'b');
  big.chunked = true;
  EXPECT_EQ(http_exchange(port_, big).status, 413);
  EXPECT_EQ(worker_->requests(), 0);
}

TEST_F(GatewayEdge, ATargetThatCannotBePassedOnIsRefusedLocally) {
  SKIP_WHERE_A_KEPT_ALIVE_STOP_HANGS();
  start();
  auto s = connect();
  send_text(s, "GET /caf\xc3\xa9?q=\xff HTTP/1.1\r\nHost: x\r\n\r\n");
  auto refused = read_answer(s);
  EXPECT_EQ(refused.status, 400) << refused.error;
  send_text(s, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  auto next = read_answer(s);
  EXPECT_EQ(next.status, 200) << next.error;
  EXPECT_EQ(next.body, "ok");
  EXPECT_EQ(worker_->requests(), 1);
}

TEST_F(GatewayEdge, HopByHopFieldsStayOnTheirHop) {
  start({},
        std::make_unique<FakeWorker>(
            "HTTP/1.1 200 OK\r\nHost: 127.0.0.1:9\r\nX-Drop: 1\r\nConnection: close, X-Drop\r\nX-Kept: 1\r\n\r\nok"));
  auto s = connect();
  send_text(s,
            "GET /echo HTTP/1.1\r\nHost: desk.example:47620\r\nConnection: keep-alive, X-Secret\r\n"
            "X-Secret: 1\r\nX-Kept-Too: 2\r\n\r\n");
  auto reply = read_answer(s);
  ASSERT_EQ(reply.status, 200) << reply.error;
  EXPECT_FALSE(reply.header("Host")) << "the worker's own Host answer field is not passed back";
  EXPECT_FALSE(reply.header("X-Drop"));
  EXPECT_EQ(reply.header("X-Kept"), "1");
  ASSERT_EQ(worker_->heads().size(), 1u);
  const std::string head = worker_->heads()[0];
  EXPECT_EQ(head.find("X-Secret"), std::string::npos) << head;
  EXPECT_NE(head.find("X-Kept-Too: 2\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Host: desk.example:47620\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("X-Forwarded-Host: desk.example:47620\r\n"), std::string::npos) << head;
}

TEST_F(GatewayEdge, Http10ClientsGetTheAnswersTheyExpect) {
  SKIP_WHERE_A_KEPT_ALIVE_STOP_HANGS();
  GatewayOptions options;
  options.idle_timeout = 600s;  // a connection kept by mistake would stay open for the whole test
  start(options);
  // Without keep-alive: the answer, then the connection closes at once.
  auto plain = connect();
  send_text(plain, "GET /echo HTTP/1.0\r\n\r\n");
  auto first = read_answer(plain, false, 90s);
  EXPECT_EQ(first.status, 200) << first.error;
  EXPECT_TRUE(closed_within(plain, 60s));

  // With keep-alive: a keep-alive answer with its length, and the
  // connection serves the next request.
  auto kept = connect();
  for (int i = 0; i < 2; ++i) {
    send_text(kept, "GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto reply = read_answer(kept);
    ASSERT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.header("Connection"), "keep-alive");
    EXPECT_EQ(reply.header("Content-Length"), "2");
    EXPECT_EQ(reply.body, "ok");
  }
  // The gateway's own answers too.
  send_text(kept, "GET /api/health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  auto health = read_answer(kept);
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.header("Connection"), "keep-alive");
}

TEST_F(GatewayEdge, LargeAnswersAreRelayedInPieces) {
  start({}, std::make_unique<FakeWorker>("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 3u << 20));
  auto reply = http_get(port_, "/big");
  ASSERT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body.size(), 3u << 20);
  EXPECT_EQ(reply.header("Transfer-Encoding"), "chunked");

  // An HTTP/1.0 client gets it delimited by the close.
  auto s = connect();
  send_text(s, "GET /big HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  auto old = read_answer(s);
  ASSERT_EQ(old.status, 200) << old.error;
  EXPECT_EQ(old.body.size(), 3u << 20);
  EXPECT_FALSE(old.header("Transfer-Encoding"));
  EXPECT_NE(old.header("Connection"), "keep-alive");
}

}  // namespace
}  // namespace tarvo
