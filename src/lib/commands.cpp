// The program's command table. A command joins by one line here: its name,
// whether it runs on the window thread (sync) or the blocking pool (async),
// and its body, which takes its arguments from `Args` in the listed order.
#include "gate/gate.h"
#include "lib/bridge.h"
#include "lib/secrets.h"
#include "tray/tray.h"

namespace tarvo::bridge {

namespace {
constexpr Command kCommands[] = {
    {"secret_get", Mode::sync, secret_get},
    {"secret_set", Mode::sync, secret_set},
    {"secret_delete", Mode::sync, secret_delete},
    {"tray_labels", Mode::sync, tray_labels},
    {"gate_open", Mode::async, gate_open},
    {"gate_usb_devices", Mode::async, gate_usb_devices},
};
}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace tarvo::bridge
