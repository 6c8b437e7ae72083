// Start-up: the program's spine. `run` assembles the shell (single instance,
// start with the session, updater, process relaunch, setup step, window
// events, command bridge), builds the context on its own thread, opens "main"
// and runs the event loop.
#pragma once

#include <string_view>

#include "lib/application.h"
#include "util/result.h"

namespace tarvo {

// Never returns.
[[noreturn]] void run();

// The setup step: creates the shared states in order (relay, boxes, host,
// tray labels). Fails when the application data folder or its "fingerprint"
// folder can't be made.
Result<void> setup_app(Application& app);

enum class WindowEvent { close_requested, destroyed };

// The window-event listener. Returns false when a close request was
// cancelled (the window was hidden instead).
bool on_main_window_event(Application& app, std::string_view label, WindowEvent event);

// The exit event: stops the gym server role.
void on_exit_event(Application& app);

}  // namespace tarvo
