// The four PHP workers and their free list. The gateway takes a free worker
// for each request it passes on (first in, first out, so requests go round
// the workers in turn) and puts it back afterwards; the supervisor replaces
// a dead worker's child in place, keeping its index and port.
// Lock order: `free_mutex`, then `workers_mutex`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/process.h"

namespace tarvo {

struct PhpWorker {
  std::optional<platform::Child> child;  // absent while dead
  std::uint16_t port = 0;                // loopback port
};

struct WorkerPool {
  std::mutex workers_mutex;
  std::vector<PhpWorker> workers;
  std::mutex free_mutex;
  std::deque<std::size_t> free;
  std::condition_variable wake;

  // A pool over `workers`, all free in order.
  explicit WorkerPool(std::vector<PhpWorker> w);

  struct Taken {
    std::size_t index;
    std::uint16_t port;
  };
  // The worker at the front of the free list, waiting until `deadline` for
  // one to be released; nothing when none became free in time.
  std::optional<Taken> take(std::chrono::steady_clock::time_point deadline);
  // Puts a worker back at the end of the free list and wakes one waiter.
  void release(std::size_t index);
  // Terminates every worker's child and waits for it.
  void stop_all();
};

}  // namespace tarvo
