/*
 * Creates the application data folders and the shared states at start-up, and handles the main
 * window's events and the exit event.
 */
#include <system_error>

#include "app/app.h"
#include "boxes/boxes_state.h"
#include "host/host.h"
#include "relay/relay.h"
#include "tray/labels.h"
#include "tray/tray.h"

namespace tarvo {

namespace fs = std::filesystem;

Result<void> setup_app(Application& app) {
  const fs::path& data = app.services().app_data_dir;
  if (data.empty()) return err("could not resolve the application data folder");
  fs::path fingerprint = data / "fingerprint";
  std::error_code ec;
  fs::create_directories(fingerprint, ec);
  // `is_directory` also catches a non-folder already at that path, which becomes a file_exists
  // error.
  if (!ec && !fs::is_directory(fingerprint, ec)) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return err(fingerprint.string() + ": " + ec.message());

  // Default relay settings when none were managed beforehand.
  RelaySettings relay_settings = app.has_state<RelaySettings>() ? app.state<RelaySettings>() : RelaySettings{};
  RelayState& relay = app.manage(relay::restore(fingerprint, &app.shell(), relay_settings));
  // Runs only after restore, since it works on the restored relay state.
  relay::start_flusher_if_pending(relay);
  app.manage(std::make_unique<BoxesState>());
  app.manage(std::make_unique<Host>());
  app.manage(std::make_unique<TrayLabels>());
  return {};
}

bool on_main_window_event(Application& app, std::string_view label, WindowEvent event) {
  // Events of other windows are let through unchanged.
  if (label != "main") return true;
  switch (event) {
    case WindowEvent::close_requested: return on_main_close_requested(app);
    case WindowEvent::destroyed: app.shell().request_exit(0); return true;
  }
  return true;
}

void on_exit_event(Application& app) {
  // `Host` is checked first, since setup may have failed before managing it.
  if (app.has_state<Host>()) stop_host_on_exit(app.state<Host>());
}

}  // namespace tarvo
