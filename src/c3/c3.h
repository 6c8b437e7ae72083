// The panel commands: c3_watch (the page's panels and its UTC offset) and
// c3_status, both answered at once with the status list.
#pragma once

#include "c3/watch.h"
#include "lib/bridge.h"

namespace tarvo::c3 {

// One element of c3_watch's `panels`: {host, port, password ("" when
// absent)}; other keys are ignored.
Result<PanelConfig> parse_panel_config(const json& value);

// The application's panels: a managed Panels state when there is one
// (tests), else the process-wide panels.
Panels& panels_of(Application& app);

}  // namespace tarvo::c3

namespace tarvo {
bridge::CommandResult c3_watch(bridge::Args& args);
bridge::CommandResult c3_status(bridge::Args& args);
}  // namespace tarvo
