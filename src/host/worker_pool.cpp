/*
 * Keeps the free list as a deque of worker indexes guarded by free_mutex, with `wake` notified on
 * each release; the workers vector is read or changed only under workers_mutex, which take() locks
 * while already holding free_mutex.
 */
#include "host/worker_pool.h"

#include <algorithm>

namespace tarvo {

WorkerPool::WorkerPool(std::vector<PhpWorker> w) : workers(std::move(w)) {
  for (std::size_t i = 0; i < workers.size(); ++i) free.push_back(i);
}

std::optional<WorkerPool::Taken> WorkerPool::take(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(free_mutex);
  while (free.empty()) {
    // A timeout gives nothing only if the list is still empty, so a worker released right at the
    // deadline is still taken.
    if (wake.wait_until(lock, deadline) == std::cv_status::timeout && free.empty()) return std::nullopt;
  }
  std::size_t index = free.front();
  free.pop_front();
  std::lock_guard workers_lock(workers_mutex);
  return Taken{index, workers[index].port};
}

void WorkerPool::release(std::size_t index, bool answered) {
  {
    std::lock_guard lock(free_mutex);
    if (answered) free.push_front(index);
    else free.push_back(index);
  }
  wake.notify_one();
}

void WorkerPool::restarted(std::size_t index) {
  std::lock_guard lock(free_mutex);
  auto it = std::find(free.begin(), free.end(), index);
  if (it == free.end()) return;  // in use: its request fails and puts it back last
  free.erase(it);
  free.push_back(index);
}

void WorkerPool::stop_all() {
  std::lock_guard lock(workers_mutex);
  for (auto& w : workers) {
    if (!w.child) continue;
    (void)w.child->kill();
    w.child->wait();
    w.child.reset();
  }
}

}  // namespace tarvo
