/*
 * Keeps "main" reachable while this PC serves. A close request hides the window and creates the
 * tray once, using the labels last stored in TrayLabels. The tray's menu and click callbacks lead
 * back to show_main_window or to the application's exit. tray_labels updates that stored state and
 * any live tray in place.
 */
#include "tray/tray.h"

#include "host/host.h"

namespace tarvo {

using platform::WindowRequest;

std::vector<platform::TrayMenuItem> build_server_tray_menu(const Labels& labels) {
  // These item ids are the ones on_server_tray_menu matches; troubleshoot is left out when the
  // page sent none.
  std::vector<platform::TrayMenuItem> menu{{"open", labels.open}};
  if (labels.troubleshoot) menu.push_back({"troubleshoot", *labels.troubleshoot});
  menu.push_back({"quit", labels.quit});
  return menu;
}

platform::Tray* find_server_tray(Application& app) {
  auto* trays = app.services().trays;
  return trays ? trays->find(kServerTrayId) : nullptr;
}

void show_main_window(Application& app) {
  auto& shell = app.shell();
  if (!shell.has_window("main")) return;
  (void)shell.window_request("main", WindowRequest::unminimize);
  (void)shell.window_request("main", WindowRequest::show);
  (void)shell.window_request("main", WindowRequest::focus);
}

void focus_main_window(Application& app, const platform::HandOver&) { show_main_window(app); }

void on_server_tray_menu(Application& app, const std::string& item_id) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "troubleshoot") {
    show_main_window(app);
    app.shell().emit_to("main", "open-troubleshoot", nullptr);
  } else if (item_id == "quit") {
    app.shell().request_exit(0);
  }
}

void on_server_tray_click(Application& app, const platform::TrayClick& click) {
  // Only the release of a single left click opens the window; a double click's release is ignored.
  if (click.button == platform::MouseButton::left && click.state == platform::ButtonState::up && !click.double_click)
    show_main_window(app);
}

bool on_main_close_requested(Application& app) {
  if (!app.state<Host>().serving()) return true;
  (void)app.shell().window_request("main", WindowRequest::hide);
  // An existing tray means the window was already hidden once, so no second tray is created.
  if (find_server_tray(app)) return false;

  auto* trays = app.services().trays;
  // Without a tray service the window still stays hidden and the close is refused.
  if (!trays) return false;
  Labels labels = app.state<TrayLabels>().get();
  platform::TrayOptions options;
  options.id = kServerTrayId;
  options.tooltip = labels.tooltip;
  options.menu = build_server_tray_menu(labels);
  options.icon_png = app.context().default_window_icon;
  options.on_menu = [&app](const std::string& id) { on_server_tray_menu(app, id); };
  options.on_click = [&app](const platform::TrayClick& click) { on_server_tray_click(app, click); };
  (void)trays->create(std::move(options));  // a failure leaves the window hidden without a tray
  return false;
}

bridge::CommandResult tray_labels(bridge::Args& args) {
  TRY(labels, args.record<Labels>("labels", parse_labels));
  auto& app = args.app();
  // The labels are stored first, so a tray created by a later close request uses these texts too.
  app.state<TrayLabels>().set(labels);
  if (auto* tray = find_server_tray(app)) {
    (void)tray->set_menu(build_server_tray_menu(labels));
    (void)tray->set_tooltip(labels.tooltip);
  }
  return json(nullptr);
}

}  // namespace tarvo
