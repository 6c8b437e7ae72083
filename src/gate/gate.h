// gate_open: opens one gate once. The pulse is bounded, the gate's device
// lock is taken for the whole operation (open, on, wait, off, close), and the
// driver of its kind runs on the blocking pool thread. gate_usb_devices lists
// the relay modules and serial ports present.
#pragma once

#include <chrono>

#include "gate/device_locks.h"
#include "gate/driver.h"
#include "gate/pulse.h"
#include "lib/bridge.h"
#include "platform/hid.h"
#include "platform/serial.h"

namespace tarvo::gate {

// What the gate commands drive. Managed as a state only to replace the
// system's devices (tests); without it the system's HID and serial ports and
// real sleeps are used.
struct GateServices {
  platform::Hid* hid = nullptr;
  platform::Serial* serial = nullptr;
  Sleep sleep = real_sleep;
};

// The system's devices.
GateServices system_gate_services();

// One gate operation with an already bounded pulse.
Result<void> open_gate(const Driver& driver, milliseconds pulse, GateServices& services,
                       DeviceLocks& locks = DeviceLocks::process());

// {"hid": [...], "serial": [...]}; a list that can't be read is empty.
json usb_devices(GateServices& services);

}  // namespace tarvo::gate

namespace tarvo {
bridge::CommandResult gate_open(bridge::Args& args);
bridge::CommandResult gate_usb_devices(bridge::Args& args);
}  // namespace tarvo
