// The server tray: while this PC serves the gym, closing "main" hides it and
// shows a tray icon from which the user reopens the window, goes to
// troubleshooting, or stops the server and quits.
#pragma once

#include <string>
#include <vector>

#include "lib/application.h"
#include "lib/bridge.h"
#include "platform/single_instance.h"
#include "platform/tray.h"
#include "tray/labels.h"

namespace tarvo {

inline constexpr const char* kServerTrayId = "tarvo-server";

std::vector<platform::TrayMenuItem> build_server_tray_menu(const Labels& labels);
platform::Tray* find_server_tray(Application& app);
void on_server_tray_menu(Application& app, const std::string& item_id);
void on_server_tray_click(Application& app, const platform::TrayClick& click);

// Unminimize, show and focus "main", each failure ignored.
void show_main_window(Application& app);
// The single-instance callback: a second launch brings "main" forward.
void focus_main_window(Application& app, const platform::HandOver& hand_over);

// The close rule for a close request of "main". Returns true when the close
// goes ahead, false when it was turned into hiding the window.
bool on_main_close_requested(Application& app);

bridge::CommandResult tray_labels(bridge::Args& args);

}  // namespace tarvo
