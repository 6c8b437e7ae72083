// The desktop shell on GTK 3 + WebKitGTK: one GtkWindow with one web view per
// label, the embedded web build served from the "tarvo" scheme, the page's
// script interface (commands, events, windows) and the window event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/shell.h"
#include "util/resolver.h"

namespace tarvo::platform {

class GtkShell : public Shell {
 public:
  // The page's origin. Only its main frame may call commands.
  static constexpr const char* kOrigin = "tarvo://localhost";

  GtkShell(ShellResources resources, std::string data_dir, ShellCallbacks callbacks);
  ~GtkShell() override;

  // Initialises GTK and the web context; an error when there is no display.
  Result<void> init();
  // Runs the loop until an exit request; returns the requested code.
  int run_loop(std::function<void()> on_start);

  bool has_window(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Result<void> create_window(const WindowOptions& options) override;
  Result<void> window_request(std::string_view label, WindowRequest request) override;
  Result<json> window_query(std::string_view label, std::string_view what) override;
  Result<void> set_fullscreen(std::string_view label, bool on) override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> window_monitor(std::string_view label) override;
  void emit(std::string_view event, const json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const json& payload) override;
  void post(std::function<void()> task) override;
  void request_exit(int code) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform
