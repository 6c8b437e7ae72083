/*
 * Hands out the shared per-device mutexes from one process-wide table, creating each on first
 * request.
 */
#include "gate/device_locks.h"

namespace tarvo::gate {

DeviceLocks& DeviceLocks::process() {
  static DeviceLocks* locks = new DeviceLocks();  // outlives detached gate tasks
  return *locks;
}

std::shared_ptr<std::mutex> DeviceLocks::lock_for(const std::string& key) {
  std::lock_guard guard(mutex_);
  auto& lock = locks_[key];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

}  // namespace tarvo::gate
