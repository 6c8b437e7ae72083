// USB HID access: enumeration, opening a device by its path and feature
// reports. Both systems go through hidapi (platform/common/hid_hidapi.h):
// its hidraw backend on Linux, SetupAPI and the HID class driver on Windows.
// Error texts are final: they reach the page as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

struct HidDeviceInfo {
  std::string path;  // opens the device
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string product;  // the product string, UTF-8
};

// An open device; closed when destroyed.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // `report[0]` is the report number.
  virtual Result<void> send_feature_report(std::span<const std::uint8_t> report) = 0;
  // `report[0]` holds the report number on entry; answers the length read.
  virtual Result<std::size_t> get_feature_report(std::span<std::uint8_t> report) = 0;
};

class Hid {
 public:
  virtual ~Hid() = default;
  // Starts the library (once per process) and lists every HID device, in the
  // library's order. Fails with "Failed to initialize hidapi" when the
  // library can't start.
  virtual Result<std::vector<HidDeviceInfo>> enumerate() = 0;
  virtual Result<std::unique_ptr<HidDevice>> open(const std::string& path) = 0;
};

// The system's HID devices; one instance for the life of the process.
Hid& system_hid();

}  // namespace tarvo::platform
