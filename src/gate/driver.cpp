/*
 * Parses the gate's tagged driver JSON into a Driver and derives the key under which DeviceLocks
 * keeps operations on one physical device apart.
 */
#include "gate/driver.h"

#include "lib/bridge.h"

namespace tarvo::gate {
namespace {

using bridge::Args;
using bridge::secret_text_field;
using bridge::secret_u32_field;
using bridge::text_field;

Result<std::uint8_t> u8(const json& o, const char* key) { return bridge::unsigned_field<std::uint8_t>(o, key, "u8"); }
Result<std::uint16_t> u16(const json& o, const char* key) {
  return bridge::unsigned_field<std::uint16_t>(o, key, "u16");
}
Result<std::uint32_t> u32(const json& o, const char* key) {
  return bridge::unsigned_field<std::uint32_t>(o, key, "u32");
}

// Missing and null both give an empty value; any other non-string is a type mismatch error.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return err(Args::describe_mismatch(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

Result<Driver> modbus(const json& o) {
  TRY(host, text_field(o, "host"));
  TRY(port, u16(o, "port"));
  TRY(unit, u8(o, "unit"));
  TRY(coil, u16(o, "coil"));
  return Driver(Modbus{std::move(host), port, unit, coil});
}

Result<Driver> usb_hid(const json& o) {
  // The serial may be left out; the channel is still required.
  TRY(serial, optional_text(o, "serial"));
  TRY(channel, u8(o, "channel"));
  return Driver(UsbHid{std::move(serial), channel});
}

Result<Driver> usb_serial(const json& o) {
  TRY(port, text_field(o, "port"));
  TRY(channel, u8(o, "channel"));
  return Driver(UsbSerial{std::move(port), channel});
}

Result<Driver> zkteco(const json& o) {
  TRY(host, text_field(o, "host"));
  TRY(port, u16(o, "port"));
  TRY(password, secret_u32_field(o, "password"));
  return Driver(Zkteco{std::move(host), port, password});
}

Result<Driver> c3(const json& o) {
  TRY(host, text_field(o, "host"));
  TRY(port, u16(o, "port"));
  TRY(password, secret_text_field(o, "password"));
  TRY(door, u8(o, "door"));
  return Driver(C3{std::move(host), port, std::move(password), door});
}

Result<Driver> web_box(const json& o) {
  TRY(host, text_field(o, "host"));
  TRY(port, u16(o, "port"));
  // The path is read from the key openPath.
  TRY(path, text_field(o, "openPath"));
  return Driver(WebBox{std::move(host), port, std::move(path)});
}

constexpr bridge::Variant<Driver> kKinds[] = {{"modbus", modbus}, {"usb_hid", usb_hid}, {"usb_serial", usb_serial},
                                              {"zkteco", zkteco}, {"c3", c3},           {"web_box", web_box}};

}  // namespace

Result<Driver> parse_driver(const json& value) { return bridge::parse_tagged<Driver>(value, "Driver", kKinds); }

std::string device_key(const Driver& driver) {
  // Casting to unsigned makes an 8-bit value print as a number, not as a character; a Modbus
  // driver on host plc, port 502, coil 3 gets modbus:plc:502:3.
  auto n = [](auto v) { return std::to_string(static_cast<unsigned>(v)); };
  // The key decides which operations share a lock: a serial port's key leaves out the channel, so
  // every channel on one port shares one; Modbus keys hold the coil but not the unit; C3 keys hold
  // the door; and every HID device without a serial on channel 3 shares hid::3.
  return std::visit(Overload{
                        [&](const Modbus& d) { return "modbus:" + d.host + ":" + n(d.port) + ":" + n(d.coil); },
                        [&](const UsbHid& d) { return "hid:" + d.serial.value_or("") + ":" + n(d.channel); },
                        [&](const UsbSerial& d) { return "serial:" + d.port; },
                        [&](const Zkteco& d) { return "zk:" + d.host + ":" + n(d.port); },
                        [&](const C3& d) { return "c3:" + d.host + ":" + n(d.port) + ":" + n(d.door); },
                        [&](const WebBox& d) { return "web:" + d.host + ":" + n(d.port); },
                    },
                    driver);
}

}  // namespace tarvo::gate
