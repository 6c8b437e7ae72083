// Serial ports through the Win32 communications API. A port name such as
// "COM3" is opened as \\.\COM3 (the only form that reaches COM10 and
// above); a name that already begins with \\ is taken as it is. The ports
// present are the values the serial drivers register under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (each value's data is a port name),
// in natural order (COM2 before COM10). The key is absent when no serial
// driver is loaded: that is an empty list, not a failure.
#pragma once

#include <windows.h>

#include <string>

#include "platform/serial.h"

namespace tarvo::platform {

// The device path CreateFileW takes for a port name.
std::wstring serial_device_path(const std::string& name);

class WindowsSerial : public Serial {
 public:
  // Lists the ports from `root`\`key` (the system's map unless told).
  explicit WindowsSerial(HKEY root = HKEY_LOCAL_MACHINE, std::wstring key = L"HARDWARE\\DEVICEMAP\\SERIALCOMM")
      : root_(root), key_(std::move(key)) {}

  Result<std::unique_ptr<SerialPort>> open(const std::string& name, const SerialSettings& settings) override;
  Result<std::vector<std::string>> list() override;

  static WindowsSerial& instance();

 private:
  HKEY root_;
  std::wstring key_;
};

}  // namespace tarvo::platform
