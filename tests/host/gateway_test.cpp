// The gateway in front of real PHP workers (PHP's built-in server running
// the test package's router): its own answers, stored files, the worker
// pool, forwarding headers both ways, body limits, failures and floods.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "host/fake_package.h"
#include "host/gateway.h"
#include "host/held_port.h"
#include "host/http_client.h"
#include "host/php.h"
#include "host/socket.h"
#include "host/support.h"
#include "util/json.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Fixture for the gateway tests: start() builds a package directory, launches four PHP built-in
// servers on held ports, waits until each one accepts connections, hands them to a WorkerPool and
// runs the gateway on its own thread. TearDown takes these down again.
class Gateway : public ::testing::Test {
 protected:
  // Each test calls start before sending anything. Tests that need a secret, a shorter worker wait
  // or a connection bound pass their own options. A failed ASSERT returns only from start, so the
  // fixture can be left half built; TearDown checks each member before using it.
  void start(GatewayOptions options = {}) {
    make_fake_package(dir_.path() / "package");
    paths_.php_exe = dir_.path() / "package" / "php" / "php";
    paths_.api_dir = dir_.path() / "package" / "api";
    paths_.data_dir = dir_.path() / "data";
    // The same version string is given to spawn_gateway_thread below, and the health test expects
    // it back.
    paths_.version = "1.11.2";
    fs::create_directories(public_dir());
    std::vector<PhpWorker> workers;
    // Later tests rely on exactly four workers: five slow requests over four workers, and four
    // blocking requests that leave none free.
    for (int i = 0; i < 4; ++i) {
      // Held for the whole test, so no other test's worker can take it.
      const std::uint16_t port = held_.emplace_back().port();
      // The PHP server command is built from paths_ and the held port. If it cannot be built,
      // start stops here with the error.
      auto child = php_server_command(paths_, port);
      ASSERT_TRUE(child) << child.error();
      workers.push_back(PhpWorker{std::move(child).value(), port, {}});
    }
    // A PHP server starts listening some time after it is launched. Each worker gets up to 10 s of
    // 300 ms connect attempts, so that the first requests find a listener.
    for (auto& w : workers)
      ASSERT_TRUE(wait_until(std::chrono::seconds(10),
                             [&] { return connect_loopback(w.port, std::chrono::milliseconds(300)).ok(); }));
    // The pool takes the workers in launch order. The indices that tests later read from free and
    // workers refer to this order.
    pool_ = std::make_shared<WorkerPool>(std::move(workers));
    // Port 0 lets the system choose a free port; port_ records the result for the request helpers.
    auto server = GatewayServer::listen(0);
    ASSERT_TRUE(server) << server.error();
    server_ = *server;
    port_ = server_->port();
    thread_ = spawn_gateway_thread(server_, pool_, public_dir(), "1.11.2", options);
  }
  // Unblocking the server lets the gateway thread end so it can be joined. The workers are stopped
  // only after that join, so they outlive the thread that forwards requests to them.
  void TearDown() override {
    if (server_) server_->unblock();
    if (thread_.joinable()) thread_.join();
    if (pool_) pool_->stop_all();
  }
  // This is where the gateway serves files from, under data_dir; a file written here is fetched as
  // /storage/<relative path>.
  fs::path public_dir() const { return dir_.path() / "data" / "storage" / "app" / "public"; }
  HttpReply send(HttpRequest r) { return http_exchange(port_, r); }
  // The target is prefixed with /echo, so "/" becomes "/echo" and "?a=1&b=2" becomes
  // "/echo?a=1&b=2". The parse is called without exceptions, so a body that is not JSON yields a
  // discarded value, and the failure shows the first 2000 characters.
  json echo(HttpRequest r) {
    r.target = "/echo" + (r.target == "/" ? std::string() : r.target);
    auto reply = send(r);
    EXPECT_EQ(reply.status, 200) << reply.error << reply.body;
    auto parsed = json::parse(reply.body, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << reply.body.substr(0, 2000);
    return parsed;
  }

  TempDir dir_;
  ServerPaths paths_;
  // Each HeldPort keeps its port reserved while the fixture lives, which is for the whole test.
  std::vector<HeldPort> held_;
  std::shared_ptr<WorkerPool> pool_;
  std::shared_ptr<GatewayServer> server_;
  std::thread thread_;
  // This stays 0 until start has a listening gateway.
  std::uint16_t port_ = 0;
};

// The gateway answers /api/health itself: JSON naming the app, server and version, with JSON, CORS
// and no-store headers.
TEST_F(Gateway, HealthIsAnsweredByTheGatewayItself) {
  start();
  auto reply = http_get(port_, "/api/health?probe=1");
  ASSERT_EQ(reply.status, 200);
  auto body = json::parse(reply.body);
  EXPECT_EQ(body["app"], "tarvo");
  EXPECT_EQ(body["server"], "gym-pc");
  EXPECT_EQ(body["version"], "1.11.2");
  EXPECT_GT(body["now"].get<std::int64_t>(), 1700000000000);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");

  // With a final slash it is an application path.
  auto passed = http_get(port_, "/api/health/");
  // The body echoes the path, which shows the request reached a worker and not the gateway's own
  // health answer.
  EXPECT_EQ(json::parse(passed.body)["path"], "/api/health/");
}

// The files cover an upper-case extension, nested folders, no extension, and dot files. They also
// cover a symlink to a file outside, symlinks to a folder outside (at top level and nested), and a
// hard link to a file outside. The only acceptable answers are 200 for plain files reached by a
// plain path, or 404.
TEST_F(Gateway, StoredFilesFollowThePathRules) {
  start();
  write_file(public_dir() / "photo.JPG", "jpeg bytes");
  write_file(public_dir() / "members" / "7" / "card.png", "png");
  write_file(public_dir() / "receipt.pdf", "pdf");
  write_file(public_dir() / "blob", "raw");
  write_file(public_dir() / ".env", "APP_KEY=secret");
  write_file(public_dir() / "members" / ".hidden", "x");
  write_file(dir_.path() / "data" / "outside.png", "outside");
  fs::create_symlink(dir_.path() / "data" / "outside.png", public_dir() / "escape.png");
  fs::create_symlink(dir_.path() / "data", public_dir() / "up");
  // A second name, inside the folder, for a file outside it.
  write_file(dir_.path() / "data" / "secret.png", "outside too");
  fs::create_hard_link(dir_.path() / "data" / "secret.png", public_dir() / "hard.png");
  fs::create_symlink(dir_.path() / "data", public_dir() / "members" / "up");
  // a/b exists, so "/storage/a//b" can only be refused for its doubled slash, not because the path
  // is absent.
  fs::create_directories(public_dir() / "a" / "b");

  // type is left empty for cases expected to fail.
  struct Case {
    std::string method, target;
    int status;
    std::string type;  // for 200
  } cases[] = {
      {"GET", "/storage/photo.JPG", 200, "image/jpeg"},
      {"GET", "/storage/members/7/card.png", 200, "image/png"},
      {"GET", "/storage/receipt.pdf", 200, "application/pdf"},
      {"GET", "/storage/blob", 200, "application/octet-stream"},
      {"GET", "/storage/photo.JPG?v=2", 200, "image/jpeg"},
      {"GET", "/storage/../data/outside.png", 404, ""},
      {"GET", "/storage/members/../photo.JPG", 404, ""},
      {"GET", "/storage/.env", 404, ""},
      {"GET", "/storage/members/.hidden", 404, ""},
      {"GET", "/storage/a//b", 404, ""},
      {"GET", "/storage/%2e%2e/outside.png", 404, ""},
      {"GET", "/storage/photo%2EJPG", 404, ""},
      {"GET", "/storage/photo.JPG/", 404, ""},
      {"GET", "/storage/", 404, ""},
      {"GET", "/storage/missing.png", 404, ""},
      {"GET", "/storage/members", 404, ""},
      {"GET", "/storage/escape.png", 404, ""},
      {"GET", "/storage/up/outside.png", 404, ""},
      {"GET", "/storage/members/up/outside.png", 404, ""},
      {"GET", "/storage/hard.png", 404, ""},
      {"POST", "/storage/photo.JPG", 404, ""},
      {"DELETE", "/storage/photo.JPG", 404, ""},
  };
  // Each case sends a fresh request. A failure names the method, the target and any transport
  // error.
  for (const auto& c : cases) {
    HttpRequest r;
    r.method = c.method;
    r.target = c.target;
    auto reply = send(r);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << reply.error;
    if (c.status == 200) {
      EXPECT_EQ(reply.header("Content-Type"), c.type) << c.target;
      EXPECT_EQ(reply.header("Cache-Control"), "public, max-age=86400");
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
    } else {
      // Every refusal in the table, whatever its cause, must carry this same body.
      EXPECT_EQ(reply.body, R"({"message":"Not found"})") << c.target;
    }
  }
  // The table checks only headers, so the served bytes are compared here.
  EXPECT_EQ(http_get(port_, "/storage/photo.JPG").body, "jpeg bytes");

  HttpRequest head;
  head.method = "HEAD";
  head.target = "/storage/photo.JPG";
  auto reply = send(head);
  EXPECT_EQ(reply.status, 200);
  // Content-Length 10 matches the length of "jpeg bytes", while a HEAD reply carries no body.
  EXPECT_EQ(reply.header("Content-Length"), "10");
  EXPECT_EQ(reply.body, "");
}

// Forwarding headers sent by the client are replaced with the gateway's own view of the
// connection. Forwarded, Upgrade and TE are removed, and the application headers pass through
// unchanged.
TEST_F(Gateway, ForwardingHeadersAreTheGatewaysOwn) {
  start();
  HttpRequest local;
  local.headers = {{"X-Forwarded-For", "6.6.6.6"},
                   {"X-Forwarded-Proto", "https"},
                   {"X-Forwarded-Host", "evil.example"},
                   {"Forwarded", "for=6.6.6.6"},
                   {"X-Desk-Device", "desk-1"},
                   {"X-Corvel-Desktop", "1.11.2"},
                   {"Upgrade", "websocket"},
                   {"TE", "trailers"}};
  // Through echo, this target becomes "/echo?a=1&b=2", which the uri check below expects.
  local.target = "?a=1&b=2";
  json seen = echo(local);
  const json& h = seen["headers"];
  EXPECT_EQ(seen["uri"], "/echo?a=1&b=2");
  EXPECT_EQ(h["X-Forwarded-For"], "127.0.0.1");
  EXPECT_EQ(h["X-Forwarded-Proto"], "http");
  // The forwarded port is expected to be a fixed value, not port_.
  EXPECT_EQ(h["X-Forwarded-Port"], "47620");
  EXPECT_EQ(h["X-Forwarded-Host"], "127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(h["Host"], "127.0.0.1:" + std::to_string(port_)) << "the Host header passes unchanged";
  EXPECT_EQ(h["X-Desk-Device"], "desk-1");
  EXPECT_EQ(h["X-Corvel-Desktop"], "1.11.2");
  for (const char* gone : {"Forwarded", "Upgrade", "TE"}) EXPECT_FALSE(h.contains(gone)) << gone;

  HttpRequest tunnel;
  // When cf-connecting-ip is present, its value replaces the client's X-Forwarded-For, and the
  // request is reported as https on port 443.
  tunnel.headers = {{"cf-connecting-ip", "203.0.113.9"}, {"X-Forwarded-For", "6.6.6.6"}};
  const json t = echo(tunnel)["headers"];
  EXPECT_EQ(t["X-Forwarded-For"], "203.0.113.9");
  EXPECT_EQ(t["X-Forwarded-Proto"], "https");
  EXPECT_EQ(t["X-Forwarded-Port"], "443");
}

// A 64-character secret is configured. Whichever casing the client uses, PHP sees only the
// canonical header holding the configured secret. The client's X-Forwarded-For is still replaced
// by the loopback address, because no cf-connecting-ip is sent.
TEST_F(Gateway, TheSecretHeaderIsTheGatewaysOnly) {
  const std::string secret(64, 'c');
  GatewayOptions options;
  options.secret = secret;
  start(options);
  for (const char* name : {"X-Tarvo-Gateway", "x-tarvo-gateway"}) {
    HttpRequest forged;
    forged.headers = {{name, "forged"}, {"X-Forwarded-For", "203.0.113.50"}};
    const json h = echo(forged)["headers"];
    EXPECT_EQ(h["X-Tarvo-Gateway"], secret) << name;
    EXPECT_FALSE(h.contains("x-tarvo-gateway")) << name;
    EXPECT_EQ(h["X-Forwarded-For"], "127.0.0.1");
  }
}

// With no secret configured, a client's X-Tarvo-Gateway never reaches PHP.
TEST_F(Gateway, WithoutASecretAClientsCopyIsDropped) {
  start();
  HttpRequest forged;
  forged.headers = {{"X-Tarvo-Gateway", "forged"}};
  const json h = echo(forged)["headers"];
  EXPECT_FALSE(h.contains("X-Tarvo-Gateway"));
}

// Through the echo route, POST, PUT and PATCH with no body must show Content-Length "0", while
// DELETE, GET and OPTIONS must show a null content_length.
TEST_F(Gateway, EmptyBodiesReachPhpAsTheMethodWants) {
  start();
  struct Case {
    const char* method;
    json content_length;
  } cases[] = {{"POST", "0"},       {"PUT", "0"},     {"PATCH", "0"},
               {"DELETE", nullptr}, {"GET", nullptr}, {"OPTIONS", nullptr}};
  for (const auto& c : cases) {
    HttpRequest r;
    r.method = c.method;
    json seen = echo(r);
    EXPECT_EQ(seen["method"], c.method);
    EXPECT_EQ(seen["content_length"], c.content_length) << c.method;
  }
  HttpRequest post;
  post.method = "POST";
  post.body = "hello";
  post.headers = {{"Content-Type", "text/plain"}};
  // body_length 5 is the size of "hello".
  EXPECT_EQ(echo(post)["body_length"], 5);
}

// The /cookies route answers 418 with two Set-Cookie headers and X-Custom. Both cookies must
// arrive in order, with a Content-Length of 6 for "teapot", and without the worker's Connection:
// close.
TEST_F(Gateway, AnswersKeepTheWorkersHeadersButNotItsFraming) {
  start();
  auto reply = http_get(port_, "/cookies");
  EXPECT_EQ(reply.status, 418);
  EXPECT_EQ(reply.body, "teapot");
  EXPECT_EQ(reply.all("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(reply.header("X-Custom"), "yes");
  EXPECT_EQ(reply.header("Content-Length"), "6");
  EXPECT_NE(reply.header("Connection"), "close") << "the worker's framing is not passed on";

  auto redirect = http_get(port_, "/redirect");
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.header("Location"), "/elsewhere");

  // The 5,000,000-byte answer checks that a large worker body arrives whole.
  auto big = http_get(port_, "/big?bytes=5000000");
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(big.body.size(), 5000000u);
}

// 16777216 is 16 × 1024 × 1024. One byte more must get 413 with the "Too large" body, whether the
// length is declared or the body is chunked.
TEST_F(Gateway, RequestBodiesUpTo16MiB) {
  start();
  struct Case {
    std::size_t size;
    bool chunked;
    int status;
  } cases[] = {{16777216, false, 200}, {16777217, false, 413}, {16777216, true, 200}, {16777217, true, 413}};
  for (const auto& c : cases) {
    HttpRequest r;
    r.method = "PUT";
    r.target = "/echo";
    r.body = std::string(c.size, 'b');
    r.chunked = c.chunked;
    r.headers = {{"Content-Type", "application/octet-stream"}};
    auto reply = send(r);
    ASSERT_EQ(reply.status, c.status) << c.size << (c.chunked ? " chunked " : " ") << reply.error;
    if (c.status == 200) EXPECT_EQ(json::parse(reply.body)["body_length"], c.size);
    else EXPECT_EQ(reply.body, R"({"message":"Too large"})");
  }
  // The limit is checked before anything is read, also when the client waits
  // for "100 Continue".
  HttpRequest expect;
  expect.method = "POST";
  expect.target = "/echo";
  // With Expect: 100-continue and a 1000-byte body, the request must still be answered and the
  // whole body read.
  expect.headers = {{"Expect", "100-continue"}, {"Content-Type", "application/octet-stream"}};
  expect.body = std::string(1000, 'e');
  EXPECT_EQ(json::parse(send(expect).body)["body_length"], 1000);
}

// Five 800 ms requests arrive at once. Four start together on the four workers and the fifth waits
// for one to come free. Each reply carries the port of the worker that served it, so four distinct
// ports show every worker was used.
TEST_F(Gateway, FiveSlowRequestsShareFourWorkersInTurn) {
  start();
  std::vector<std::future<HttpReply>> replies;
  for (int i = 0; i < 5; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return http_get(port_, "/slow?ms=800"); }));
  std::multiset<int> ports;
  for (auto& f : replies) {
    auto r = f.get();
    ASSERT_EQ(r.status, 200) << r.error;
    ports.insert(json::parse(r.body)["port"].get<int>());
  }
  std::set<int> distinct(ports.begin(), ports.end());
  EXPECT_EQ(distinct.size(), 4u) << "every worker took one of the first four";
}

// With worker_wait at 300 ms, four 3000 ms requests hold every worker. A fifth request then waits
// 300 ms and gets 503 pc_busy. Once the slow ones finish, the next request succeeds again.
TEST_F(Gateway, NoFreeWorkerInTimeAnswersBusy) {
  GatewayOptions options;
  options.worker_wait = std::chrono::milliseconds(300);
  start(options);
  std::vector<std::future<HttpReply>> slow;
  for (int i = 0; i < 4; ++i)
    slow.push_back(std::async(std::launch::async, [&] { return http_get(port_, "/slow?ms=3000"); }));
  // The test waits until the pool's free list, read under free_mutex, is empty, so the fifth
  // request surely finds no worker.
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] {
    std::lock_guard lock(pool_->free_mutex);
    return pool_->free.empty();
  }));
  auto fifth = http_get(port_, "/echo");
  EXPECT_EQ(fifth.status, 503);
  EXPECT_EQ(fifth.body, R"({"message":"The gym PC is busy, try again.","error":"pc_busy"})");
  for (auto& f : slow) {
    auto reply = f.get();
    EXPECT_EQ(reply.status, 200) << reply.body;
  }
  auto after = http_get(port_, "/echo");
  EXPECT_EQ(after.status, 200) << "workers are released after use: " << after.body;
}

TEST_F(Gateway, AWorkerKilledDuringARequestGives502) {
  start();
  const fs::path mark = dir_.path() / "started";
  // The slow route is given a file path, and the file appears once the request has begun; waiting
  // for it ensures the kill hits a request in progress.
  auto pending = std::async(std::launch::async, [&] { return http_get(port_, "/slow?ms=5000&mark=" + mark.string()); });
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] { return fs::exists(mark); }));
  {
    // workers is read under workers_mutex while the first worker's child process is killed.
    std::lock_guard lock(pool_->workers_mutex);
    // The first request went to the first free worker.
    ASSERT_TRUE(pool_->workers[0].child->kill());
  }
  auto reply = pending.get();
  EXPECT_EQ(reply.status, 502);
  auto body = json::parse(reply.body);
  EXPECT_EQ(body["message"], "The gym PC server did not answer.");
  EXPECT_EQ(body["error"], "server");

  // The others still serve; the dead one (no supervisor here) went last in
  // line, so it is chosen only once the three others are busy, and then
  // answers 502 with the connection error.
  std::vector<std::future<HttpReply>> busy;
  // Three slow requests occupy the three live workers, which leaves only index 0, the killed one,
  // in the free list.
  for (int i = 0; i < 3; ++i)
    busy.push_back(std::async(std::launch::async, [&] { return http_get(port_, "/slow?ms=3000"); }));
  ASSERT_TRUE(wait_until(std::chrono::seconds(5), [&] {
    std::lock_guard lock(pool_->free_mutex);
    return pool_->free.size() == 1;
  }));
  {
    std::lock_guard lock(pool_->free_mutex);
    EXPECT_EQ(pool_->free.front(), 0u);
  }
  // This request can only go to the dead worker 0 and should get 502, while the three slow ones
  // get 200. Compared as a set, the statuses must be exactly {200, 502}.
  std::set<int> statuses{http_get(port_, "/echo").status};
  for (auto& f : busy) statuses.insert(f.get().status);
  EXPECT_EQ(statuses, (std::set<int>{200, 502}));
}

// There are at most 8 connections and a 2000 ms worker wait. Sixty 300 ms requests arrive at once.
// Each reply must be 200, 503 with pc_busy, or status 0 for a connection closed with no answer. At
// least one must succeed and at least one must be turned away.
TEST_F(Gateway, AFloodIsAnsweredNotFatal) {
  GatewayOptions options;
  options.max_connections = 8;
  options.worker_wait = std::chrono::milliseconds(2000);
  start(options);
  std::vector<std::future<HttpReply>> flood;
  for (int i = 0; i < 60; ++i)
    flood.push_back(std::async(std::launch::async, [&] { return http_get(port_, "/slow?ms=300"); }));
  int ok = 0, busy = 0, closed = 0;
  for (auto& f : flood) {
    auto r = f.get();
    if (r.status == 200) ++ok;
    else if (r.status == 503 && r.body.find("pc_busy") != std::string::npos) ++busy;
    else if (r.status == 0) ++closed;
    else ADD_FAILURE() << "unexpected answer " << r.status << " " << r.body;
  }
  EXPECT_GT(ok, 0);
  EXPECT_GT(busy + closed, 0) << "connections beyond the bound are turned away";
  EXPECT_EQ(http_get(port_, "/echo").status, 200) << "the gateway still serves afterwards";
}

TEST_F(Gateway, MalformedRequestsAreRefused) {
  start();
  // A raw socket is used so that bytes that are not HTTP can be sent.
  auto socket = connect_loopback(port_, std::chrono::seconds(2));
  ASSERT_TRUE(socket);
  const std::string junk = "NOT AN HTTP REQUEST\r\n\r\n";
  ASSERT_EQ(::send(socket->fd(), junk.data(), junk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(junk.size()));
  std::string answer;
  char buf[1024];
  // Reading goes on until recv returns 0 or fails, so the gateway must close the connection after
  // its answer or this loop does not end.
  for (ssize_t n; (n = ::recv(socket->fd(), buf, sizeof buf, 0)) > 0;) answer.append(buf, n);
  // rfind with position 0 returns 0 only if the answer starts with the 400 status line.
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"({"message":"Bad request"})"), std::string::npos);
}

// A second listen on the port the first one holds must fail. It sets the in_use flag and reports
// the system's text for the address-in-use error.
TEST(GatewayListener, TakenPortIsAddressInUse) {
  auto first = GatewayServer::listen(0);
  ASSERT_TRUE(first);
  bool in_use = false;
  auto second = GatewayServer::listen(first.value()->port(), &in_use);
  ASSERT_FALSE(second);
  EXPECT_TRUE(in_use);
  EXPECT_EQ(second.error(), "Address already in use");
}

// What a loopback connect to a free port of the ephemeral range sometimes
// gets by chance, made on purpose: a socket bound to the port it connects to.
TEST(LoopbackConnect, ASocketConnectedToItselfFoundNoListener) {
  // Binding a socket to a free loopback port and connecting it to that same address makes a TCP
  // simultaneous open, so the socket is connected to itself. connected_to_itself must detect this,
  // and must not report it for a normal connection to a real listener.
  auto port = pick_loopback_port();
  ASSERT_TRUE(port) << port.error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(*port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int self = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(self, 0);
  ASSERT_EQ(::bind(self, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::connect(self, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "a simultaneous open";
  EXPECT_TRUE(connected_to_itself(self));
  ::close(self);

  auto listener = GatewayServer::listen(0);
  ASSERT_TRUE(listener);
  auto client = connect_loopback(listener.value()->port(), std::chrono::seconds(60));
  ASSERT_TRUE(client) << client.error();
  EXPECT_FALSE(connected_to_itself(client->fd()));
}

// A held port refuses a plain bind, which gets EADDRINUSE. platform::net::listen on the same port
// works, and it accepts a connection. Once every socket is closed, a plain bind succeeds again.
TEST(HeldPort, OnlyAServerThatReusesTheAddressGetsAHeldPort) {
  auto held = platform::net::hold_loopback_port();
  ASSERT_TRUE(held) << held.error();
  ASSERT_TRUE(held->socket.valid());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(held->port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto plain_bind = [&] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // errno is saved before close, which may change it; the result is 0 on success or the bind
    // error.
    const int e = errno;
    ::close(fd);
    return rc == 0 ? 0 : e;
  };
  EXPECT_EQ(plain_bind(), EADDRINUSE) << "another program's socket takes the held port";

  auto server = platform::net::listen(platform::net::loopback(held->port));
  ASSERT_TRUE(server) << server.error();
  auto client = connect_loopback(held->port, std::chrono::seconds(60));
  ASSERT_TRUE(client) << client.error();
  auto accepted = platform::net::accept(*server);
  EXPECT_TRUE(accepted);

  // The client closes first, so that no closed connection lingers on the port.
  client = Result<Socket>(err("closed"));
  // The accepted side, then the listener, then the held socket are closed, after the client above.
  accepted = Result<platform::net::Socket>(err("closed"));
  server = Result<platform::net::Socket>(err("closed"));
  held->socket.reset();
  int last = -1;
  // A plain bind is retried up to 100 times at 50 ms, about 5 s, since the port may stay taken
  // briefly after its sockets close.
  for (int i = 0; i < 100 && (last = plain_bind()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(last, 0) << "the port is free once let go";
}

}  // namespace
}  // namespace tarvo
