// Driver: the settings of one gate as the page sends them, a JSON object
// tagged by "kind". Keys the native side does not read are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "util/json.h"
#include "util/result.h"

namespace tarvo::gate {

struct Modbus {
  std::string host;
  std::uint16_t port = 0;
  std::uint8_t unit = 0;   // Modbus unit identifier
  std::uint16_t coil = 0;  // coil address
};

struct UsbHid {
  std::optional<std::string> serial;  // the module's name; none: the first module found
  std::uint8_t channel = 0;
};

struct UsbSerial {
  std::string port;  // "COM3", "ttyUSB0" or a device path
  std::uint8_t channel = 0;
};

struct Zkteco {
  std::string host;
  std::uint16_t port = 0;
  std::uint32_t password = 0;  // numeric COMM key, 0 when none is set
};

struct C3 {
  std::string host;
  std::uint16_t port = 0;
  std::string password;  // communication password, may be empty
  std::uint8_t door = 0;
};

struct WebBox {
  std::string host;
  std::uint16_t port = 0;
  std::string open_path;  // "openPath"
};

using Driver = std::variant<Modbus, UsbHid, UsbSerial, Zkteco, C3, WebBox>;

// std::visit over a Driver with one lambda per kind.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// The reason is the bridge's wording ("missing field `port`", "invalid
// value: integer `300`, expected u8", "unknown variant `x`, expected one of
// ..."), placed by the bridge into its invalid-arguments text.
Result<Driver> parse_driver(const json& value);

// The name of the physical output a gate drives; operations with one key
// never overlap. Fields are written exactly as received. Serial boards are
// keyed by port alone: the port can be open only once, so all channels of a
// board take turns.
std::string device_key(const Driver& driver);

}  // namespace tarvo::gate
