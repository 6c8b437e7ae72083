// Load on the terminal relay over 127.0.0.1: many fake terminals post
// attendance at once while the gym server is down, then the server comes
// back and the queue drains. Prints the rate at which posts are answered
// (each is on disk before its answer) and delivered, and the memory used;
// checks that every upload arrives exactly once and in queue order. Bounded
// in count and in time; exits 1 when a check fails.
//
// Usage: bench_relay [terminals] [posts per terminal]   (default 20 50)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "relay/fixture.h"

using namespace tarvo;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

namespace {

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int fail(const char* what) {
  std::printf("FAIL bench_relay: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int terminals = argc > 1 ? std::atoi(argv[1]) : 20;
  int posts = argc > 2 ? std::atoi(argv[2]) : 50;
  const int total = terminals * posts;

  Upstream up;
  up.close();
  TempDir dir;
  RelayRun run(dir.path);
  auto port = run.start(up.base());
  long rss_start = status_kib("VmRSS:");

  std::atomic<int> answered{0};
  auto begin = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < terminals; ++t)
    threads.emplace_back([&, t] {
      std::string sn = "BENCH" + std::to_string(t);
      // Each terminal from an address of its own, as on a LAN.
      std::string source = "127.0." + std::to_string(1 + t / 250) + "." + std::to_string(1 + t % 250);
      for (int i = 0; i < posts; ++i) {
        std::string body = std::to_string(t * posts + i) + "\t2024-05-01 08:00:00\t0\t1\t0\t0\t0\r\n";
        if (request(port, "POST", "/iclock/cdata?SN=" + sn + "&table=ATTLOG&Stamp=1", body, {}, source.c_str()).body ==
            "OK: 1")
          ++answered;
      }
    });
  for (auto& t : threads) t.join();
  auto queued_at = Clock::now();
  long rss_queued = status_kib("VmRSS:");
  if (answered != total) return fail("not every post was answered");
  if (run.waiting() != std::size_t(total)) return fail("not every post was queued");

  std::vector<std::string> order;
  for (auto& u : run.queued()) order.push_back(u.body);
  up.reopen();
  if (!eventually([&] { return run.waiting() == 0; }, std::chrono::seconds(300)))
    return fail("the queue did not drain within 300 s");
  auto drained_at = Clock::now();

  std::vector<std::string> delivered;
  for (auto& s : up.seen()) delivered.push_back(s.body);
  if (delivered.size() != std::size_t(total)) return fail("an upload was lost or delivered twice");
  if (std::set<std::string>(delivered.begin(), delivered.end()).size() != std::size_t(total))
    return fail("an upload was delivered twice");
  if (delivered != order) return fail("uploads were delivered out of queue order");

  std::printf("relay: %d terminals x %d ATTLOG posts, gym server down, then up\n", terminals, posts);
  std::printf("  answered and queued: %.2f s, %.0f posts/s\n", seconds(queued_at - begin),
              total / seconds(queued_at - begin));
  std::printf("  delivered:           %.2f s, %.0f uploads/s\n", seconds(drained_at - queued_at),
              total / seconds(drained_at - queued_at));
  std::printf("  memory: RSS %ld KiB at start, %ld KiB with %d queued, peak %ld KiB\n", rss_start, rss_queued, total,
              status_kib("VmHWM:"));
  std::printf("  each upload delivered once, in order\n");
  std::printf("goal\trelay, posts answered and queued (gym server down)\t\u2014\t%.0f posts/s\n",
              total / seconds(queued_at - begin));
  std::printf("goal\trelay, queue delivered once the server is back\t\u2014\t%.0f uploads/s\n",
              total / seconds(drained_at - queued_at));
  return 0;
}
