/*
 * Opens and lists serial ports through termios and sysfs. open resolves the name to a device path
 * and opens it non-blocking. configure then applies raw 8N1 settings and the exclusive-use flag,
 * and only after that is the descriptor wrapped in a TermiosPort; if any step fails, the
 * descriptor is closed. A port bounds each write_all and flush call by its own time-out, and
 * clears the exclusive flag before closing.
 */
#include "platform/linux/serial_termios.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

namespace tarvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

Error system_error(int code) { return err(std::strerror(code)); }
Error timed_out() { return err("timed out"); }

// Only these eight rates map to termios constants; any other value, such as 250000, fails before
// any line setting is applied.
Result<speed_t> speed_of(unsigned baud) {
  switch (baud) {
    case 1200: return speed_t{B1200};
    case 2400: return speed_t{B2400};
    case 4800: return speed_t{B4800};
    case 9600: return speed_t{B9600};
    case 19200: return speed_t{B19200};
    case 38400: return speed_t{B38400};
    case 57600: return speed_t{B57600};
    case 115200: return speed_t{B115200};
    default: return err("unsupported baud rate " + std::to_string(baud));
  }
}

// 8 data bits, no parity, 1 stop bit, no flow control, raw bytes.
Result<void> configure(int fd, unsigned baud) {
  TRY(speed, speed_of(baud));
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return system_error(errno);
  cfmakeraw(&tio);
  tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both zero, a read returns at once with whatever is buffered.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return system_error(errno);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return system_error(errno);
  if (ioctl(fd, TIOCEXCL) != 0) return system_error(errno);
  return {};
}

class TermiosPort : public SerialPort {
 public:
  TermiosPort(int fd, std::chrono::milliseconds timeout) : fd_(fd), timeout_(timeout) {}
  ~TermiosPort() override {
    ioctl(fd_, TIOCNXCL);  // the exclusive flag would outlive this open on a tty others hold
    ::close(fd_);
  }

  // One deadline covers the whole call. A partial write keeps the rest of the span and loops, and
  // EAGAIN or a zero return waits on POLLOUT for the time left. On time-out, part of the bytes may
  // already be sent.
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    auto deadline = Clock::now() + timeout_;
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return system_error(errno);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return timed_out();
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return system_error(errno);
    }
    return {};
  }

  // Polls the driver's queued output count every millisecond until it reaches zero, so the wait
  // stays bounded by the port's time-out.
  Result<void> flush() override {
    auto deadline = Clock::now() + timeout_;
    for (;;) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return system_error(errno);
      if (queued <= 0) return {};
      if (Clock::now() >= deadline) return timed_out();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  int fd_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::filesystem::path serial_device_path(const std::string& name, const std::filesystem::path& dev_dir) {
  // An absolute name is used as given. Otherwise ttyUSB0 with the default folder becomes
  // /dev/ttyUSB0.
  if (!name.empty() && name.front() == '/') return name;
  return dev_dir / name;
}

TermiosSerial& TermiosSerial::instance() {
  // Allocated and never deleted, so the instance outlives static destruction.
  static TermiosSerial* serial = new TermiosSerial();
  return *serial;
}

Serial& system_serial() { return TermiosSerial::instance(); }

Result<std::unique_ptr<SerialPort>> TermiosSerial::open(const std::string& name, const SerialSettings& settings) {
  auto path = serial_device_path(name, dev_dir_);
  // O_NOCTTY keeps the port from becoming the controlling terminal. Without O_CREAT, a missing
  // name fails instead of creating a file.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  if (auto configured = configure(fd, settings.baud); !configured) {
    ::close(fd);
    return std::move(configured).take_error();
  }
  return std::unique_ptr<SerialPort>(std::make_unique<TermiosPort>(fd, settings.timeout));
}

Result<std::vector<std::string>> TermiosSerial::list() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(tty_class_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code missing;
    if (!fs::exists(entry / "device", missing)) continue;
    std::ifstream type(entry / "type");
    std::string uart;
    // A missing or unreadable type file keeps the entry; only a type that reads as 0 drops it.
    if (type && (type >> uart) && uart == "0") continue;
    names.push_back(entry.filename().string());
  }
  if (ec) return err(tty_class_.string() + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarvo::platform
