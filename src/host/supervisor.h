// The supervisor of a running server: restarts dead PHP workers on their
// ports, keeps the queue worker and the scheduler running, and starts the
// daily backup. Not part of the program yet: the seam starts no thread, so
// a worker that dies stays dead until the next start.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "host/bundle.h"
#include "host/worker_pool.h"

namespace tarvo {

// The supervisor thread for a running server, ending once `stop` is set;
// nothing when there is none.
std::optional<std::thread> spawn_worker_thread(const ServerPaths& paths, std::shared_ptr<WorkerPool> pool,
                                               std::shared_ptr<std::atomic<bool>> stop);

}  // namespace tarvo
