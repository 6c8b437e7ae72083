// bench_gateway: request latency through the gateway against straight to one
// PHP worker, for a trivial PHP script (the test package's router) and for a
// Laravel route of the real server package (/api/v1/server), at concurrency
// 1 and 4, one connection per request. Prints p50/p99 and the ratio
// gateway/direct, the gateway's own answer (/api/health) alone, and the
// process's memory (the gateway runs in it) before, at the peak of and after
// a burst of 120 uploads of 16 MiB, and the latency of a normal client while
// 200 clients trickle request bodies at 1 byte/s and reconnect whenever they
// are cut. Not a test. Every figure with a goal also prints its goal line;
// a request that fails prints FAIL and the run exits 1 without figures.
//
// usage: bench_gateway [requests per run, default 400] [latency: skip the
// upload burst and the trickling bodies]
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "host/fake_package.h"
#include "host/gateway.h"
#include "host/held_port.h"
#include "host/http_client.h"
#include "host/php.h"
#include "host/start.h"
#include "host/support.h"
#include "host/trickle.h"

using namespace tarvo;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

namespace {

// Says what failed; main then exits 1.
bool fail(const std::string& what) {
  std::printf("FAIL bench_gateway: %s\n", what.c_str());
  return false;
}

void goal(const char* figure, const char* target, const std::string& measured) {
  std::printf("goal\t%s\t%s\t%s\n", figure, target, measured.c_str());
}

std::string format(const char* f, double v) {
  char out[64];
  std::snprintf(out, sizeof out, f, v);
  return out;
}

struct Server {
  std::vector<HeldPort> held;
  std::shared_ptr<WorkerPool> pool;
  std::shared_ptr<GatewayServer> gateway;
  std::thread accept;
  ~Server() {
    if (gateway) gateway->unblock();
    if (accept.joinable()) accept.join();
    if (pool) pool->stop_all();
  }
};

bool start(Server& s, const ServerPaths& paths) {
  std::vector<PhpWorker> workers;
  for (int i = 0; i < 4; ++i) {
    // Held while the server runs, so that nothing else takes it before
    // (or while) its worker listens on it.
    try {
      s.held.emplace_back();
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    const std::uint16_t port = s.held.back().port();
    auto child = php_server_command(paths, port);
    if (!child) return fail("worker: " + child.error());
    workers.push_back(PhpWorker{std::move(child).value(), port, {}});
  }
  for (auto& w : workers)
    if (!wait_until(std::chrono::seconds(15),
                    [&] { return connect_loopback(w.port, std::chrono::milliseconds(300)).ok(); }))
      return fail("a PHP worker did not start on 127.0.0.1:" + std::to_string(w.port));
  s.pool = std::make_shared<WorkerPool>(std::move(workers));
  auto g = GatewayServer::listen(0);
  if (!g) return fail("gateway listen: " + g.error());
  s.gateway = *g;
  s.accept = spawn_gateway_thread(s.gateway, s.pool, paths.data_dir / "storage" / "app" / "public", paths.version);
  return true;
}

// Latencies in microseconds of `total` GETs of `target` spread over
// `concurrency` clients; `failures` counts those not answered 200.
std::vector<double> run(std::uint16_t port, const std::string& target, int concurrency, int total, int* failures) {
  std::vector<std::vector<double>> per(concurrency);
  std::vector<std::thread> clients;
  std::atomic<int> failed{0};
  for (int c = 0; c < concurrency; ++c) {
    clients.emplace_back([&, c] {
      for (int i = c; i < total; i += concurrency) {
        auto t0 = Clock::now();
        auto r = http_get(port, target);
        auto t1 = Clock::now();
        if (r.status != 200) ++failed;
        per[c].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
    });
  }
  for (auto& t : clients) t.join();
  std::vector<double> all;
  for (auto& v : per) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  *failures = failed;
  return all;
}

double pct(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

// A figure of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
  return 0;
}

// `count` uploads of 16 MiB from one shared buffer (so the clients add
// nothing to the process's memory), `concurrency` at a time.
int upload_burst(std::uint16_t port, const std::string& body, int count, int concurrency) {
  std::atomic<int> next{0}, failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < concurrency; ++c)
    clients.emplace_back([&] {
      namespace http = boost::beast::http;
      while (next.fetch_add(1) < count) {
        auto socket = connect_loopback(port, std::chrono::seconds(5));
        if (!socket) {
          ++failed;
          continue;
        }
        TimedStream stream(socket->fd(), std::chrono::seconds(60), std::chrono::seconds(60));
        const std::string head =
            "PUT /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n";
        boost::beast::error_code ec;
        std::array<boost::asio::const_buffer, 2> out{boost::asio::buffer(head), boost::asio::buffer(body)};
        boost::asio::write(stream, out, ec);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> res;
        if (!ec) http::read(stream, buffer, res, ec);
        if (ec || res.result_int() != 200) ++failed;
      }
    });
  for (auto& t : clients) t.join();
  return failed;
}

bool memory_burst(Server& s) {
  const std::string body(kMaxRequestBody, 'u');
  const double before = status_mib("VmRSS");
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // restarts the peak
  auto t0 = Clock::now();
  int failed = upload_burst(s.gateway->port(), body, 120, 8);
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double peak = status_mib("VmHWM");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double after = status_mib("VmRSS");
  if (failed) return fail(std::to_string(failed) + " of 120 uploads of 16 MiB were not answered 200");
  std::printf("uploads  120 x 16 MiB, 8 at a time, %.1f s: RSS before %.0f MiB, peak %.0f MiB, after %.0f MiB\n",
              seconds, before, peak, after);
  goal("gateway, 120 uploads of 16 MiB, peak RSS", "\u2014", format("%.0f MiB", peak));
  return true;
}

// 200 senders trickle bodies (1 byte/s, reconnecting when cut) for about
// 10 s while one client sends a small POST every 100 ms. False when a normal
// request failed.
bool trickling_bodies(Server& s) {
  namespace net = platform::net;
  const std::uint16_t port = s.gateway->port();
  const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
  TricklingSenders senders(port, 200, head);
  wait_until(std::chrono::seconds(20), [&] { return senders.connected() >= 200; });
  std::vector<double> times;
  int failed = 0;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    HttpRequest r;
    r.method = "POST";
    r.target = "/echo";
    r.body = "{}";
    auto t0 = Clock::now();
    auto reply = http_exchange(port, r, std::chrono::seconds(30));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (reply.status != 200) ++failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  senders.stop();
  if (failed) return fail("trickle: " + std::to_string(failed) + " normal requests were not answered 200");
  std::sort(times.begin(), times.end());
  std::printf("trickle  200 senders at 1 byte/s (%d cuts): %zu normal POSTs, p50 %.1f ms p99 %.1f ms max %.1f ms\n",
              senders.cuts(), times.size(), pct(times, 0.5), pct(times, 0.99), times.empty() ? 0.0 : times.back());
  goal("gateway, a normal POST beside 200 trickling bodies, p99", "\u2014", format("%.1f ms", pct(times, 0.99)));
  return true;
}

bool own_answer(Server& s, int total) {
  int f = 0, w = 0;
  run(s.gateway->port(), "/api/health", 1, 30, &w);
  auto g = run(s.gateway->port(), "/api/health", 1, total, &f);
  if (f || w) return fail("/api/health: " + std::to_string(f + w) + " requests not answered 200");
  std::printf("health   c=1  the gateway's own answer p50 %6.0f us p99 %6.0f us\n", pct(g, 0.5), pct(g, 0.99));
  goal("gateway, its own answer (/api/health), c=1, p50", "\u2014", format("%.0f \u00b5s", pct(g, 0.5)));
  return true;
}

// The gateway in front of the same single worker as "direct", so the
// figure holds the gateway's own cost only (not that of spreading requests
// over four PHP processes).
bool single_worker(Server& s, const std::string& target, int total) {
  std::vector<PhpWorker> one;
  one.push_back(PhpWorker{std::nullopt, s.pool->workers[0].port, {}});
  auto pool = std::make_shared<WorkerPool>(std::move(one));
  auto g = GatewayServer::listen(0);
  if (!g) return fail("gateway listen: " + g.error());
  std::thread accept = spawn_gateway_thread(*g, pool, fs::temp_directory_path(), "bench");
  int f = 0, fd = 0, fv = 0;
  run((*g)->port(), target, 1, 30, &f);
  auto d = run(s.pool->workers[0].port, target, 1, total, &fd);
  auto v = run((*g)->port(), target, 1, total, &fv);
  (*g)->unblock();
  accept.join();
  if (f || fd || fv)
    return fail(target + " with one worker: " + std::to_string(f + fd + fv) + " requests not answered 200");
  std::printf(
      "one-wkr  c=1  direct p50 %8.0f us p99 %8.0f us | gateway p50 %8.0f us p99 %8.0f us | ratio p50 %.2f p99 %.2f | "
      "added p50 %.0f us\n",
      pct(d, 0.5), pct(d, 0.99), pct(v, 0.5), pct(v, 0.99), pct(v, 0.5) / pct(d, 0.5), pct(v, 0.99) / pct(d, 0.99),
      pct(v, 0.5) - pct(d, 0.5));
  goal("gateway's own cost, trivial route, one worker, c=1, p50", "\u2264 100 \u00b5s",
       format("%.0f \u00b5s", pct(v, 0.5) - pct(d, 0.5)));
  return true;
}

// `c1_goal`: the goal of the c=1 ratio, if it has one.
bool compare(const char* name, Server& s, const std::string& target, int total, const char* c1_goal) {
  const std::uint16_t direct = s.pool->workers[0].port;
  int f = 0, w = 0;
  run(direct, target, 1, 30, &f);  // warm up (OPcache, connections)
  run(s.gateway->port(), target, 4, 30, &w);
  if (f || w) return fail(std::string(name) + " " + target + ": warm-up requests not answered 200");
  for (int concurrency : {1, 4}) {
    int fd = 0, fg = 0;
    auto d = run(direct, target, concurrency, total, &fd);
    auto g = run(s.gateway->port(), target, concurrency, total, &fg);
    if (fd || fg)
      return fail(std::string(name) + " " + target + " c=" + std::to_string(concurrency) + ": " + std::to_string(fd) +
                  " direct and " + std::to_string(fg) + " gateway requests not answered 200");
    std::printf(
        "%-8s c=%d  direct p50 %8.0f us p99 %8.0f us | gateway p50 %8.0f us p99 %8.0f us | ratio p50 %.2f p99 %.2f\n",
        name, concurrency, pct(d, 0.5), pct(d, 0.99), pct(g, 0.5), pct(g, 0.99), pct(g, 0.5) / pct(d, 0.5),
        pct(g, 0.99) / pct(d, 0.99));
    const std::string figure =
        std::string(name) + " through the gateway (4 workers) / one php -S, c=" + std::to_string(concurrency) + ", p50";
    goal(figure.c_str(), concurrency == 1 && c1_goal ? c1_goal : "\u2014", format("%.2f", pct(g, 0.5) / pct(d, 0.5)));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::atoi(argv[1]) : 400;
  const bool burst = !(argc > 2 && std::string(argv[2]) == "latency");
  TempDir dir("tarvo-bench-");
  std::printf("%d requests per run; direct = one PHP worker, gateway = four workers behind the gateway\n", total);

  {
    make_fake_package(dir.path() / "fake");
    ServerPaths paths;
    paths.php_exe = dir.path() / "fake" / "php" / "php";
    paths.api_dir = dir.path() / "fake" / "api";
    paths.data_dir = dir.path() / "fake-data";
    paths.version = "bench";
    Server s;
    if (!start(s, paths)) return 1;
    if (!own_answer(s, total)) return 1;
    if (!compare("trivial", s, "/trivial", total, nullptr)) return 1;
    if (!single_worker(s, "/trivial", total)) return 1;
    if (burst && !memory_burst(s)) return 1;
    if (burst && !trickling_bodies(s)) return 1;
  }

  const std::string made =
      command_output(std::string("sh '") + TARVO_MAKE_PHP_RUNTIME + "' '" + (dir.path() / "real").string() + "' 2>&1");
  ServerPaths paths;
  paths.php_exe = dir.path() / "real" / "php" / "php";
  paths.api_dir = dir.path() / "real" / "api";
  paths.data_dir = dir.path() / "real-data";
  paths.version = "bench";
  if (!fs::exists(paths.php_exe)) return fail("make-php-runtime.sh: " + made), 1;
  if (auto ok = prepare_data_dirs(paths); !ok) return fail("data folders: " + ok.error()), 1;
  if (auto key = ensure_app_key(paths.data_dir); !key) return fail("app key: " + key.error()), 1;
  for (std::vector<std::string> args : {std::vector<std::string>{"migrate", "--force"},
                                        {"db:seed", "--class=RolesAndPermissionsSeeder", "--force"},
                                        {"db:seed", "--class=ExerciseSeeder", "--force"}}) {
    if (auto r = run_artisan(paths, args); !r) return fail("artisan " + args[0] + ": " + r.error()), 1;
  }
  Server s;
  if (!start(s, paths)) return 1;
  return compare("laravel", s, "/api/v1/server", std::max(50, total / 4), "\u2264 1.05") ? 0 : 1;
}
