// DeviceLocks: one lock per physical device key, held by a gate operation for
// its whole pulse so that two operations on one device never overlap. Keys
// are added on first use and kept for the life of the process; the table's
// own mutex is held only for the look-up, never during device I/O.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvo::gate {

class DeviceLocks {
 public:
  // The process-wide table.
  static DeviceLocks& process();

  // The lock of `key`, shared with every other holder of the same key.
  std::shared_ptr<std::mutex> lock_for(const std::string& key);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks_;
};

}  // namespace tarvo::gate
