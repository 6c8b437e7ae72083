// USB relays: HID relay modules (vendor 0x16C0, product 0x05DF, product
// string beginning "USBRelay", switched with 9-byte feature reports and named
// by up to 5 Latin-1 characters of a name report) and relay boards behind a
// USB serial adapter (4-byte frames at 9600 baud, 8N1).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gate/driver.h"
#include "gate/pulse.h"
#include "platform/hid.h"
#include "platform/serial.h"

namespace tarvo::gate {

bool is_relay_module(const platform::HidDeviceInfo& info);

// The switch report for a channel as written (after `relay_channel`).
std::array<std::uint8_t, 9> hid_switch_report(bool on, std::uint8_t channel);

// The module's name from its name report, or none (an empty name, or a report
// that can't be read).
std::optional<std::string> read_module_name(platform::HidDevice& module);

// The first relay module, in enumeration order, that opens and (when `name`
// is given) carries exactly that name. Modules that don't open are skipped.
// Fails with "USB relay not found" when none is chosen.
Result<std::unique_ptr<platform::HidDevice>> find_relay_module(platform::Hid& hid,
                                                               const std::optional<std::string>& name);

// The names of the relay modules present, in enumeration order; modules
// without a name, or that don't open, are left out. Empty when the library
// can't start.
std::vector<std::string> relay_module_names(platform::Hid& hid);

// The serial board's frame for a channel as written (after `relay_channel`).
std::array<std::uint8_t, 4> serial_frame(bool on, std::uint8_t channel);

// One pulse of a relay, as gate_open runs it under the device lock.
Result<void> pulse_hid_relay(platform::Hid& hid, const UsbHid& gate, milliseconds pulse, const Sleep& sleep);
Result<void> pulse_serial_relay(platform::Serial& serial, const UsbSerial& gate, milliseconds pulse,
                                const Sleep& sleep);

}  // namespace tarvo::gate
