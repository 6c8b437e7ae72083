// Serial ports. A port is opened by name and always with the same line: 8
// data bits, no parity, 1 stop bit, no flow control, at the given speed. The
// Linux implementation (platform/linux/serial_termios.h) uses termios and
// lists ports from sysfs; the Windows one (platform/windows/serial_ports.h)
// opens \\.\COMn and lists the ports the serial drivers registered.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

// An open, configured port; closed when destroyed. Error texts are the
// system's.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Writes every byte or fails; bounded by the port's time-out.
  virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
  // Waits until the written bytes have left; bounded by the port's time-out.
  virtual Result<void> flush() = 0;
};

struct SerialSettings {
  unsigned baud = 9600;
  std::chrono::milliseconds timeout{3000};  // for each write and flush
};

class Serial {
 public:
  virtual ~Serial() = default;
  // Opens and configures the port `name`. The error is the system's reason
  // alone (the caller names the port).
  virtual Result<std::unique_ptr<SerialPort>> open(const std::string& name, const SerialSettings& settings) = 0;
  // The names of the ports present, as `open` takes them.
  virtual Result<std::vector<std::string>> list() = 0;
};

// The system's serial ports; one instance for the life of the process.
Serial& system_serial();

}  // namespace tarvo::platform
