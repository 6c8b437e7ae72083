/*
 * Opens, configures and lists Windows serial ports for the platform serial interface. open builds
 * a device path, opens the port for exclusive read and write, applies fixed 8N1 framing and one
 * time-out with configure, and wraps the handle in CommPort, which owns and closes it. CommPort
 * bounds both write_all and flush by that same time-out measured against a steady clock. list
 * reads port names from the values of the registry key held in root_ and key_, then sorts them in
 * natural order and removes duplicates. WindowsSerial is a single instance reached through
 * system_serial.
 */
#include "platform/windows/serial_ports.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

Error system_error(DWORD code) { return err(win::error_text(code)); }
Error timed_out() { return err("timed out"); }

// The speeds the relay boards (and the Linux side) accept.
bool supported_baud(unsigned baud) {
  // Any other rate is refused before the port's state is read or changed.
  for (unsigned b : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
    if (b == baud) return true;
  return false;
}

// 8 data bits, no parity, 1 stop bit, no flow control, binary; writes and
// reads bounded by `timeout`.
Result<void> configure(HANDLE port, const SerialSettings& settings) {
  if (!supported_baud(settings.baud)) return err("unsupported baud rate " + std::to_string(settings.baud));
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(port, &dcb)) return system_error(::GetLastError());
  dcb.BaudRate = settings.baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  // DTR and RTS stay raised for as long as the port is open.
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(port, &dcb)) return system_error(::GetLastError());

  // Clamping keeps the constant between 1 and MAXDWORD - 1. A zero or negative time-out still
  // waits 1 ms, and MAXDWORD itself never reaches the read or write totals.
  const DWORD ms = static_cast<DWORD>(std::clamp<long long>(settings.timeout.count(), 1, MAXDWORD - 1));
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // with the total below: whatever came, or wait up to `ms`
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = ms;
  // With no per-byte multiplier, each WriteFile call is allowed at most `ms`, whatever its length.
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = ms;
  if (!::SetCommTimeouts(port, &timeouts)) return system_error(::GetLastError());
  return {};
}

class CommPort : public SerialPort {
 public:
  CommPort(HANDLE handle, std::chrono::milliseconds timeout) : handle_(handle), timeout_(timeout) {}
  ~CommPort() override { ::CloseHandle(handle_); }

  // Each WriteFile is bounded by the write time-out of COMMTIMEOUTS; one that
  // comes back short has run into it.
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    // A single deadline covers the whole buffer. A short write that makes progress is retried
    // until the deadline passes, while a write of zero bytes fails at once.
    auto deadline = Clock::now() + timeout_;
    while (!bytes.empty()) {
      DWORD written = 0;
      // Chunks of at most 1 MiB keep the length within a DWORD.
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return system_error(::GetLastError());
      bytes = bytes.subspan(written);
      if (!bytes.empty() && (written == 0 || Clock::now() >= deadline)) return timed_out();
    }
    return {};
  }

  Result<void> flush() override {
    auto deadline = Clock::now() + timeout_;
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      // ClearCommError also reports the output queue's byte count; the loop polls it every
      // millisecond until it reaches zero or the deadline passes.
      if (!::ClearCommError(handle_, &errors, &status)) return system_error(::GetLastError());
      if (status.cbOutQue == 0) return {};
      if (Clock::now() >= deadline) return timed_out();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  HANDLE handle_;
  std::chrono::milliseconds timeout_;
};

// COM2 before COM10: names compared by their text before the number, then
// by the number.
bool natural_less(const std::string& a, const std::string& b) {
  // Splits a name into (prefix, digit count without leading zeros, digits, whole name). "COM2"
  // gives ("COM", 1, "2") and "COM10" gives ("COM", 2, "10"), so 1 < 2 puts COM2 first. The whole
  // name breaks ties such as "COM02" against "COM2", so only identical names compare equal.
  auto split = [](const std::string& s) {
    std::size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    std::string number = s.substr(digits);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    return std::make_tuple(s.substr(0, digits), number.size(), number, s);
  };
  return split(a) < split(b);
}

}  // namespace

std::wstring serial_device_path(const std::string& name) {
  std::wstring wide = win::to_wide_lossy(name);
  // A name that already starts with two backslashes is used unchanged; "COM10" becomes
  // "\\.\COM10".
  if (wide.rfind(L"\\\\", 0) == 0) return wide;
  return L"\\\\.\\" + wide;
}

WindowsSerial& WindowsSerial::instance() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static WindowsSerial* serial = new WindowsSerial();
  return *serial;
}

Serial& system_serial() { return WindowsSerial::instance(); }

Result<std::unique_ptr<SerialPort>> WindowsSerial::open(const std::string& name, const SerialSettings& settings) {
  std::wstring path = serial_device_path(name);
  // Share mode 0 opens the port exclusively, so a port already held by another handle fails here.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return system_error(::GetLastError());
  // A port that cannot be configured is closed before the error is returned, so no handle is
  // leaked.
  if (auto configured = configure(handle, settings); !configured) {
    ::CloseHandle(handle);
    return std::move(configured).take_error();
  }
  return std::unique_ptr<SerialPort>(std::make_unique<CommPort>(handle, settings.timeout));
}

Result<std::vector<std::string>> WindowsSerial::list() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  LSTATUS opened = ::RegOpenKeyExW(root_, key_.c_str(), 0, KEY_QUERY_VALUE, &key);
  // A missing key gives an empty list, not an error.
  if (opened == ERROR_FILE_NOT_FOUND) return names;  // no serial driver has registered a port
  if (opened != ERROR_SUCCESS) return err("SERIALCOMM: " + win::error_text(static_cast<DWORD>(opened)));
  for (DWORD index = 0;; ++index) {
    // The name buffer holds the longest registry value name plus its NUL; only the data is used.
    wchar_t value_name[16384];
    DWORD name_length = static_cast<DWORD>(std::size(value_name));
    BYTE data[512];
    DWORD data_size = sizeof data, type = 0;
    LSTATUS got = ::RegEnumValueW(key, index, value_name, &name_length, nullptr, &type, data, &data_size);
    if (got == ERROR_NO_MORE_ITEMS) break;
    // Skips an entry whose data is larger than the 512-byte buffer.
    if (got == ERROR_MORE_DATA) continue;  // no port name is that long
    if (got != ERROR_SUCCESS) {
      ::RegCloseKey(key);
      return err("SERIALCOMM: " + win::error_text(static_cast<DWORD>(got)));
    }
    if (type != REG_SZ) continue;
    // The data may or may not end with NULs, so trailing ones are trimmed and an entry that trims
    // to nothing is dropped.
    std::wstring_view port(reinterpret_cast<const wchar_t*>(data), data_size / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.remove_suffix(1);
    if (!port.empty()) names.push_back(win::from_wide_lossy(port));
  }
  ::RegCloseKey(key);
  // Duplicates end up next to each other after the sort, which is what std::unique needs in order
  // to remove them.
  std::sort(names.begin(), names.end(), natural_less);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tarvo::platform
