// A Modbus TCP relay board on 127.0.0.1 for the door runs: prints
//   port <n>
// once it listens, then one line per request it receives,
//   write <monotonic ns> <unit> <function> <address> <value>
// where the time is CLOCK_MONOTONIC (the clock Python's time.monotonic_ns
// reads), taken as the request is seen (within a fifth of a millisecond).
// It ends when its standard input closes.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "gate/modbus_server.h"

namespace {

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  tarvo::gate::testing::ModbusServer relay;
  std::printf("port %u\n", static_cast<unsigned>(relay.port()));
  std::fflush(stdout);

  std::atomic<bool> done{false};
  std::thread watcher([&] {
    std::size_t shown = 0;
    while (!done) {
      auto writes = relay.writes();
      if (writes.size() > shown) {
        long long at = monotonic_ns();
        for (; shown < writes.size(); ++shown) {
          const auto& w = writes[shown];
          std::printf("write %lld %d %d %d %d\n", at, w.unit, w.function, w.address, w.value);
        }
        std::fflush(stdout);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  std::string line;
  while (std::getline(std::cin, line)) {
  }
  done = true;
  watcher.join();
  return 0;
}
