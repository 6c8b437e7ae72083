/*
 * Finds, names and switches USB relays. HID modules are picked from the enumeration by vendor,
 * product and product string, then opened, and when a name is given they are matched by the name
 * in their feature report. Serial boards are opened by port. Either device is wrapped in an Output
 * whose set writes one switch message for the channel, and run_pulse drives it. The Output holds a
 * reference, so the opened device must outlive it.
 */
#include "gate/usb_relay.h"

namespace tarvo::gate {
namespace {

constexpr std::uint16_t kRelayVendor = 0x16C0;
constexpr std::uint16_t kRelayProduct = 0x05DF;
constexpr std::uint8_t kSwitchOn = 0xFF;
constexpr std::uint8_t kSwitchOff = 0xFD;
constexpr std::uint8_t kFrameStart = 0xA0;

class HidOutput : public Output {
 public:
  HidOutput(platform::HidDevice& module, std::uint8_t channel) : module_(module), channel_(channel) {}
  Result<void> set(bool on) override { return module_.send_feature_report(hid_switch_report(on, channel_)); }

 private:
  platform::HidDevice& module_;
  std::uint8_t channel_;
};

class SerialOutput : public Output {
 public:
  SerialOutput(platform::SerialPort& port, std::uint8_t channel) : port_(port), channel_(channel) {}
  Result<void> set(bool on) override {
    // Flushed so the frame has left before run_pulse starts its wait.
    TRY_VOID(port_.write_all(serial_frame(on, channel_)));
    return port_.flush();
  }

 private:
  platform::SerialPort& port_;
  std::uint8_t channel_;
};

// Latin-1 bytes as UTF-8.
std::string latin1(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // Each byte from 0x80 to 0xFF becomes two UTF-8 bytes: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool is_relay_module(const platform::HidDeviceInfo& info) {
  return info.vendor_id == kRelayVendor && info.product_id == kRelayProduct && info.product.starts_with("USBRelay");
}

std::array<std::uint8_t, 9> hid_switch_report(bool on, std::uint8_t channel) {
  // Byte 0 is report number 0; switching channel 2 on gives 00 FF 02 00 00 00 00 00 00.
  return {0x00, on ? kSwitchOn : kSwitchOff, channel, 0, 0, 0, 0, 0, 0};
}

std::optional<std::string> read_module_name(platform::HidDevice& module) {
  std::array<std::uint8_t, 9> report{};  // report number 0
  if (!module.get_feature_report(report)) return std::nullopt;
  std::size_t length = 0;
  while (length < 5 && report[1 + length] != 0) ++length;
  if (length == 0) return std::nullopt;
  return latin1(report.data() + 1, length);
}

Result<std::unique_ptr<platform::HidDevice>> find_relay_module(platform::Hid& hid,
                                                               const std::optional<std::string>& name) {
  TRY(devices, hid.enumerate());
  for (const auto& info : devices) {
    if (!is_relay_module(info)) continue;
    auto opened = hid.open(info.path);
    if (!opened) continue;
    auto module = std::move(opened).value();
    // A module whose name differs is released with its unique_ptr before the next one is opened.
    // An enumeration failure returns its own error rather than "not found".
    if (!name || read_module_name(*module) == *name) return module;
  }
  return err("USB relay not found");
}

std::vector<std::string> relay_module_names(platform::Hid& hid) {
  std::vector<std::string> names;
  auto devices = hid.enumerate();
  if (!devices) return names;
  for (const auto& info : *devices) {
    if (!is_relay_module(info)) continue;
    auto module = hid.open(info.path);
    if (!module) continue;
    if (auto name = read_module_name(**module)) names.push_back(std::move(*name));
  }
  return names;
}

std::array<std::uint8_t, 4> serial_frame(bool on, std::uint8_t channel) {
  std::uint8_t state = on ? 0x01 : 0x00;
  // The last byte is the sum of the first three modulo 256: channel 2 on gives A0 02 01 A3.
  return {kFrameStart, channel, state, static_cast<std::uint8_t>(kFrameStart + channel + state)};
}

Result<void> pulse_hid_relay(platform::Hid& hid, const UsbHid& gate, milliseconds pulse, const Sleep& sleep) {
  TRY(module, find_relay_module(hid, gate.serial));
  // The module stays held until the pulse ends, including every off retry.
  HidOutput output(*module, relay_channel(gate.channel));
  return run_pulse(output, pulse, sleep);
}

Result<void> pulse_serial_relay(platform::Serial& serial, const UsbSerial& gate, milliseconds pulse,
                                const Sleep& sleep) {
  auto opened = serial.open(gate.port, platform::SerialSettings{});
  // Open errors are prefixed with the port as given: "COM3: {reason}".
  if (!opened) return err(gate.port + ": " + opened.error());
  SerialOutput output(**opened, relay_channel(gate.channel));
  return run_pulse(output, pulse, sleep);
}

}  // namespace tarvo::gate
