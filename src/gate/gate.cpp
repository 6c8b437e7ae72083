/*
 * Runs one gate operation for the page. The driver's device key selects a lock from DeviceLocks,
 * and that lock is held while the kind's driver runs. Relays get the pulse and the services'
 * sleep, terminals and panels get the pulse converted to their own time units, and web boxes get
 * no pulse. Services come from the application state when one is managed, else from the system.
 * Listing USB devices answers empty lists instead of an error.
 */
#include "gate/gate.h"

#include "c3/c3.h"
#include "gate/modbus.h"
#include "gate/usb_relay.h"
#include "gate/web_box.h"
#include "gate/zkteco.h"

namespace tarvo::gate {
namespace {

// A managed GateServices state replaces the system's devices; without one, each call gets fresh
// system services.
GateServices services_of(Application& app) {
  if (app.has_state<GateServices>()) return app.state<GateServices>();
  return system_gate_services();
}

Result<void> run_gate(const Driver& driver, milliseconds pulse, GateServices& services, DeviceLocks& locks,
                      c3::Panels& panels) {
  auto device = locks.lock_for(device_key(driver));
  // The guard holds the device lock until std::visit returns, so connect, switch, wait and close
  // all run under it.
  std::lock_guard hold(*device);
  return std::visit(
      Overload{
          [&](const Modbus& d) { return pulse_modbus(d, pulse, services.sleep); },
          [&](const UsbHid& d) { return pulse_hid_relay(*services.hid, d, pulse, services.sleep); },
          [&](const UsbSerial& d) { return pulse_serial_relay(*services.serial, d, pulse, services.sleep); },
          [&](const Zkteco& d) { return open_terminal(d, pulse); },
          [&](const C3& d) {
            // The panel gets whole seconds, rounded up: a 1500 ms pulse becomes 2.
            return panels.open_door({d.host, d.port, d.password}, d.door, panel_seconds(pulse));
          },
          [&](const WebBox& d) { return open_web_box(d); },
      },
      driver);
}

}  // namespace

GateServices system_gate_services() {
  return GateServices{&platform::system_hid(), &platform::system_serial(), real_sleep};
}

Result<void> open_gate(const Driver& driver, milliseconds pulse, GateServices& services, DeviceLocks& locks) {
  return run_gate(driver, pulse, services, locks, c3::Panels::process());
}

json usb_devices(GateServices& services) {
  json hid = json::array();
  for (auto& name : relay_module_names(*services.hid)) hid.push_back(std::move(name));
  json serial = json::array();
  if (auto ports = services.serial->list())
    for (auto& name : *ports) serial.push_back(std::move(name));
  return json{{"hid", std::move(hid)}, {"serial", std::move(serial)}};
}

}  // namespace tarvo::gate

namespace tarvo {

bridge::CommandResult gate_open(bridge::Args& args) {
  TRY(driver, args.record("driver", gate::parse_driver));
  TRY(pulse_ms, args.u32("pulseMs"));
  auto services = gate::services_of(args.app());
  TRY_VOID(gate::run_gate(driver, gate::clamp_pulse(pulse_ms), services, gate::DeviceLocks::process(),
                          c3::panels_of(args.app())));
  // A failed driver returns its error through TRY_VOID above; success answers JSON null.
  return json(nullptr);
}

bridge::CommandResult gate_usb_devices(bridge::Args& args) {
  try {
    auto services = gate::services_of(args.app());
    return gate::usb_devices(services);
  } catch (...) {
    // Never a failure: whatever went wrong, there is nothing to list.
    return json{{"hid", json::array()}, {"serial", json::array()}};
  }
}

}  // namespace tarvo
