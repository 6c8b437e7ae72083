// An elastic pool of threads for blocking work: a task never waits for a free
// thread (one is started when none is idle), and idle threads end after a
// while. Slow devices or prompts therefore never hold up other calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace tarvo {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `task` on a pool thread. Returns the task's id.
  std::uint64_t spawn(std::function<void(std::uint64_t id)> task);

  std::size_t threads() const;

 private:
  void worker();

  struct Job {
    std::uint64_t id;
    std::function<void(std::uint64_t)> fn;
  };
  std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::uint64_t next_id_ = 1;
  bool stopping_ = false;
};

}  // namespace tarvo
