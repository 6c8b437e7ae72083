// The worker pool's choice of a worker, on a pool of four without PHP: which
// worker the next request gets for a given set and order of idle workers,
// after a worker answered, failed to answer, or was started again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "host/worker_pool.h"

namespace tarvo {
namespace {

using std::chrono::steady_clock;

WorkerPool four() {
  std::vector<PhpWorker> workers;
  for (std::uint16_t port = 9000; port < 9004; ++port) workers.push_back(PhpWorker{std::nullopt, port, {}});
  return WorkerPool(std::move(workers));
}

std::vector<std::size_t> idle(WorkerPool& pool) {
  std::lock_guard lock(pool.free_mutex);
  return {pool.free.begin(), pool.free.end()};
}

// Takes `n` workers; their indexes in the order they were given.
std::vector<std::size_t> take(WorkerPool& pool, int n) {
  std::vector<std::size_t> got;
  for (int i = 0; i < n; ++i) {
    auto t = pool.take(steady_clock::now());
    if (!t) break;
    EXPECT_EQ(t->port, 9000 + t->index);
    got.push_back(t->index);
  }
  return got;
}

struct Case {
  const char* name;
  std::vector<std::size_t> idle_before;  // most recent first; the others are busy
  enum { answered, failed, restarted } event;
  std::size_t worker;               // of the event
  std::vector<std::size_t> chosen;  // the next takes until none is free
};

TEST(WorkerChoice, MostRecentlyUsedIdleWorkerFirst) {
  const Case cases[] = {
      {"one client: back on the worker it just used", {0, 1, 3}, Case::answered, 2, {2, 0, 1, 3}},
      {"two at once: the last one back goes first", {2, 3}, Case::answered, 1, {1, 2, 3}},
      {"no answer: last in line", {1, 2, 3}, Case::failed, 0, {1, 2, 3, 0}},
      {"no answer while the others are busy: taken when alone", {}, Case::failed, 0, {0}},
      {"restarted while idle: last in line", {3, 1, 0, 2}, Case::restarted, 3, {1, 0, 2, 3}},
      {"restarted while busy: the idle ones keep their order", {0, 2, 3}, Case::restarted, 1, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerPool pool = four();
    {
      std::lock_guard lock(pool.free_mutex);
      pool.free.assign(c.idle_before.begin(), c.idle_before.end());
    }
    if (c.event == Case::answered) pool.release(c.worker);
    else if (c.event == Case::failed) pool.release(c.worker, false);
    else pool.restarted(c.worker);
    EXPECT_EQ(take(pool, 4), c.chosen);
  }
}

TEST(WorkerChoice, LightTrafficStaysOnOneWorkerAndLoadUsesAll) {
  WorkerPool pool = four();
  // One request at a time: always the same warm worker.
  for (int i = 0; i < 5; ++i) {
    auto got = take(pool, 1);
    ASSERT_EQ(got, (std::vector<std::size_t>{0}));
    pool.release(got[0]);
  }
  // Four at once: every worker, then none.
  auto all = take(pool, 4);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_FALSE(pool.take(steady_clock::now()));
  for (std::size_t i : {3, 1, 0, 2}) pool.release(i);
  EXPECT_EQ(idle(pool), (std::vector<std::size_t>{2, 0, 1, 3}));
}

}  // namespace
}  // namespace tarvo
