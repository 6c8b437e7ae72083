#include "lib/pool.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tarvo {

BlockingPool::BlockingPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  jobs_.clear();  // tasks not yet started are dropped with the pool
  wake_.notify_all();
  // Running tasks are detached threads; wait for them so none outlives the
  // pool's members. Process exit does not come here (the pool is leaked then).
  drained_.wait(lock, [this] { return threads_ == 0; });
}

std::uint64_t BlockingPool::spawn(std::function<void(std::uint64_t)> task) {
  std::unique_lock lock(mutex_);
  auto id = next_id_++;
  jobs_.push_back(Job{id, std::move(task)});
  if (idle_ >= jobs_.size()) {
    wake_.notify_one();
    return id;
  }
  ++threads_;
  lock.unlock();
  try {
    std::thread([this] { worker(); }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return id;
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void BlockingPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!woke || stopping_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job.fn(job.id);
    job = {};
    lock.lock();
  }
  --threads_;
  if (threads_ == 0) drained_.notify_all();
}

}  // namespace tarvo
