#include "host/supervisor.h"

namespace tarvo {

std::optional<std::thread> spawn_worker_thread(const ServerPaths&, std::shared_ptr<WorkerPool>,
                                               std::shared_ptr<std::atomic<bool>>) {
  return std::nullopt;
}

}  // namespace tarvo
