// The four PHP workers and their free list. The gateway takes a free worker
// for each request it passes on and puts it back afterwards; the supervisor
// replaces a dead worker's child in place, keeping its index and port.
//
// The free list is kept most recently used first, and a request takes the
// worker at its front: light traffic (one client at a time) stays on one
// warm PHP process instead of going round all four and finding each one
// cold, while under load every free worker is still taken. A worker that
// failed to answer, or whose child was just started again, goes to the back:
// it is the last one chosen, not the first.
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

#include "platform/net.h"
#include "platform/process.h"

namespace tarvo {

struct PhpWorker {
  std::optional<platform::Child> child;  // absent while dead
  std::uint16_t port = 0;                // loopback port
  platform::net::Socket port_hold;       // keeps `port` for this worker while the server runs
};

struct WorkerPool {
  std::mutex workers_mutex;
  std::vector<PhpWorker> workers;
  std::mutex free_mutex;
  std::deque<std::size_t> free;  // the idle workers, most recently used first
  std::condition_variable wake;

  // A pool over `workers`, all free, the first one first.
  explicit WorkerPool(std::vector<PhpWorker> w);

  struct Taken {
    std::size_t index;
    std::uint16_t port;
  };
  // The most recently used free worker, waiting until `deadline` for one to
  // be released; nothing when none became free in time.
  std::optional<Taken> take(std::chrono::steady_clock::time_point deadline);
  // Puts a worker back and wakes one waiter: at the front of the free list
  // after it answered (it is warm), at the back when it didn't.
  void release(std::size_t index, bool answered = true);
  // A worker whose child was started again: when it is free, it moves to the
  // back of the free list (a new process is cold).
  void restarted(std::size_t index);
  // Terminates every worker's child and waits for it.
  void stop_all();
};

}  // namespace tarvo
