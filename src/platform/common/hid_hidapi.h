// HID access through hidapi (hidraw backend on Linux, the Windows backend
// there). The library is started on first
// use and stays up for the life of the process. Its process-wide calls
// (start, enumeration, open) are serialised because hidapi keeps their last
// error in one global slot.
#pragma once

#include <mutex>

#include "platform/hid.h"

namespace tarvo::platform {

class HidapiHid : public Hid {
 public:
  Result<std::vector<HidDeviceInfo>> enumerate() override;
  Result<std::unique_ptr<HidDevice>> open(const std::string& path) override;

  // The process's instance (system_hid()).
  static HidapiHid& instance();

 private:
  Result<void> start();  // with mutex_ held
  std::mutex mutex_;
  bool started_ = false;
};

}  // namespace tarvo::platform
