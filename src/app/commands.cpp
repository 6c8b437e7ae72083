// The program's command table. A command joins by one line here: its name,
// whether it runs on the window thread (sync) or the blocking pool (async),
// and its body, which takes its arguments from `Args` in the listed order.
// The state parameters of `Args` are defined here too, beside the modules
// whose states they hand out.
#include "backup/backup.h"
#include "boxes/boxes.h"
#include "boxes/boxes_state.h"
#include "c3/c3.h"
#include "diag/diag.h"
#include "gate/gate.h"
#include "host/host.h"
#include "host_move/move.h"
#include "lib/bridge.h"
#include "lib/secrets.h"
#include "printer/printers.h"
#include "relay/firewall.h"
#include "relay/relay.h"
#include "relay/relay_state.h"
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
    {"c3_watch", Mode::sync, c3_watch},
    {"c3_status", Mode::sync, c3_status},
    {"relay_start", Mode::sync, relay_start},
    {"relay_stop", Mode::sync, relay_stop},
    {"relay_status", Mode::sync, relay_status},
    {"relay_allow_firewall", Mode::sync, relay_allow_firewall},
    {"boxes_listen", Mode::sync, boxes_listen},
    {"boxes_status", Mode::sync, boxes_status},
    {"boxes_get", Mode::async, boxes_get},
    {"boxes_allow_firewall", Mode::sync, boxes_allow_firewall},
    {"diag_reach", Mode::async, diag_reach},
    {"diag_internet", Mode::async, diag_internet},
    {"diag_system", Mode::async, diag_system},
    {"diag_fix", Mode::async, diag_fix},
    {"list_printers", Mode::async, list_printers},
    {"print_raw", Mode::async, print_raw},
    {"host_start", Mode::sync, host_start},
    {"host_stop", Mode::sync, host_stop},
    {"host_status", Mode::sync, host_status},
    {"host_available", Mode::sync, host_available},
    {"host_move_in", Mode::async, host_move::host_move_in},
    {"host_move_state", Mode::sync, host_move::host_move_state},
    {"host_move_mark", Mode::sync, host_move::host_move_mark},
    {"backup_write", Mode::sync, backup::backup_write},
    {"backup_read", Mode::sync, backup::backup_read},
    {"backup_list", Mode::sync, backup::backup_list},
    {"backup_delete", Mode::sync, backup::backup_delete},
    {"backup_reveal", Mode::sync, backup::backup_reveal},
};
}  // namespace

std::span<const Command> commands() { return kCommands; }

Host& Args::host() { return app_.state<Host>(); }
RelayState& Args::relay() { return app_.state<RelayState>(); }
BoxesState& Args::boxes() { return app_.state<BoxesState>(); }

}  // namespace tarvo::bridge
