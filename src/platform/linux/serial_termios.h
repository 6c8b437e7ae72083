// Serial ports over termios. A port name that begins with "/" is a device
// path; a bare name such as "ttyUSB0" is a file of the device folder (/dev).
// Ports are listed from sysfs: every tty with a hardware device behind it,
// except the serial-core placeholders whose UART type is unknown (0).
//
// Opening never creates a file, and a port is only handed out once its line
// settings have been applied, so nothing is ever written to a file that is
// not a terminal. The port is opened for exclusive use (TIOCEXCL), as COM
// ports are.
#pragma once

#include <filesystem>

#include "platform/serial.h"

namespace tarvo::platform {

std::filesystem::path serial_device_path(const std::string& name, const std::filesystem::path& dev_dir = "/dev");

class TermiosSerial : public Serial {
 public:
  explicit TermiosSerial(std::filesystem::path dev_dir = "/dev", std::filesystem::path tty_class = "/sys/class/tty")
      : dev_dir_(std::move(dev_dir)), tty_class_(std::move(tty_class)) {}

  Result<std::unique_ptr<SerialPort>> open(const std::string& name, const SerialSettings& settings) override;
  // Sorted by name.
  Result<std::vector<std::string>> list() override;

  static TermiosSerial& instance();

 private:
  std::filesystem::path dev_dir_, tty_class_;
};

}  // namespace tarvo::platform
