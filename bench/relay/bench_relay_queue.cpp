// What a long queue costs the relay's intake: terminals post attendance while
// the gym server is down, and the rate of answered posts (each durably queued
// before its answer) is measured with the queue empty and again once it holds
// many uploads; then the time to take in one 8 MiB upload, with the queue
// empty and with large uploads already waiting. Besides the rates (which on
// a busy disk are mostly the latency of the flushes), the bytes the process
// writes to files per post show the cost itself. Over 127.0.0.1, gym server
// refusing connections throughout. Not a test: prints figures; exits 1 only
// when a post is not answered OK.
//
// Usage: bench_relay_queue [queued] [big uploads queued]   (default 5000 8)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "relay/fixture.h"

using namespace tarvo;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTerminals = 4;
constexpr int kWindow = 500;  // posts measured at each queue length

// Bytes this process has handed to write() so far.
long long written() {
  std::ifstream in("/proc/self/io");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("wchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// `count` ATTLOG posts from kTerminals terminals at once; posts per second,
// or a negative figure when one was not answered OK.
double post_rate(std::uint16_t port, int count, int& serial) {
  std::atomic<int> next{0}, bad{0};
  int first = serial;
  serial += count;
  auto begin = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kTerminals; ++t)
    threads.emplace_back([&, t] {
      for (int i; (i = next++) < count;) {
        std::string body = std::to_string(first + i) + "\t2024-05-01 08:00:00\t0\t1\t0\t0\t0\r\n";
        auto r = request(port, "POST", "/iclock/cdata?SN=Q" + std::to_string(t) + "&table=ATTLOG&Stamp=1", body);
        if (r.body != "OK: 1") ++bad;
      }
    });
  for (auto& t : threads) t.join();
  double s = seconds(Clock::now() - begin);
  return bad ? -1 : count / s;
}

double big_upload_seconds(std::uint16_t port, int n) {
  std::string body(8 * 1024 * 1024, 'x');
  body[0] = static_cast<char>('0' + n % 10);
  auto begin = Clock::now();
  auto r = request(port, "POST", "/iclock/fdata?SN=BIG&table=ATTPHOTO", body);
  double s = seconds(Clock::now() - begin);
  return r.body == "OK" ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int queued = argc > 1 ? std::atoi(argv[1]) : 5000;
  int big = argc > 2 ? std::atoi(argv[2]) : 8;

  Upstream up;
  up.close();
  TempDir dir;
  auto settings = fast_relay();
  settings.retry_pause = std::chrono::seconds(3600);  // the queue only grows while measuring
  RelayRun run(dir.path, settings);
  auto port = run.start(up.base());
  int serial = 0;

  long long w0 = written();
  double at_zero = post_rate(port, kWindow, serial);
  long long w1 = written();
  if (at_zero < 0) return std::puts("FAIL bench_relay_queue: a post was not answered OK"), 1;
  double fill = post_rate(port, queued - kWindow, serial);
  if (fill < 0) return std::puts("FAIL bench_relay_queue: a post was not answered OK"), 1;
  long long w2 = written();
  double at_full = post_rate(port, kWindow, serial);
  long long w3 = written();
  if (at_full < 0) return std::puts("FAIL bench_relay_queue: a post was not answered OK"), 1;

  std::printf("relay queue: %d terminals posting ATTLOG, gym server down\n", kTerminals);
  std::printf("  intake with 0 queued:      %.0f posts/s, %lld bytes written per post\n", at_zero, (w1 - w0) / kWindow);
  std::printf("  intake with %d queued:   %.0f posts/s, %lld bytes written per post (first rate / this rate: %.2f)\n",
              queued, at_full, (w3 - w2) / kWindow, at_zero / at_full);

  TempDir big_dir;
  RelayRun big_run(big_dir.path, settings);
  auto big_port = big_run.start(up.base());
  double first_big = big_upload_seconds(big_port, 0);
  if (first_big < 0) return std::puts("FAIL bench_relay_queue: a big upload was not answered OK"), 1;
  double last_big = 0;
  for (int i = 1; i <= big; ++i)
    if ((last_big = big_upload_seconds(big_port, i)) < 0)
      return std::puts("FAIL bench_relay_queue: a big upload was not answered OK"), 1;
  std::printf("  8 MiB upload with 0 queued:        %.3f s\n", first_big);
  std::printf("  8 MiB upload with %d MiB queued:   %.3f s\n", big * 8, last_big);
  std::printf("  waiting: %zu + %zu\n", run.waiting(), big_run.waiting());
  std::printf("goal\trelay intake with 0 queued\t\u2014\t%.0f posts/s\n", at_zero);
  std::printf("goal\trelay intake with %d queued\t\u2014\t%.0f posts/s\n", queued, at_full);
  std::printf("goal\trelay, one 8 MiB upload with %d MiB queued\t\u2014\t%.3f s\n", big * 8, last_big);
  return 0;
}
