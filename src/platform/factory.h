// The one place that names the operating system's implementations: the
// composition root asks here for the platform objects it hands to the
// modules, and gets them as their interfaces. linux/factory.cpp and
// windows/factory.cpp make them with that system's classes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/secret_store.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/tray.h"
#include "util/json.h"
#include "util/resolver.h"
#include "util/result.h"

namespace tarvo::platform {

// The user's secret store.
std::unique_ptr<SecretStore> make_secret_store();

// The tray icons; `icon_dir` is a folder the host may write icon files to.
std::unique_ptr<TrayHost> make_tray_host(const std::filesystem::path& icon_dir);

// Start with the user's session: starts `executable` with `args`, listed
// under `identifier` and shown as `name`.
std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name,
                                          const std::filesystem::path& executable, std::vector<std::string> args);

// Claims the single-instance guard for `identifier`, handing this process's
// arguments and folder over to a copy that already runs.
Claim claim_instance(const std::string& identifier);

// The window shell with its event loop, as the composition root drives it.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  // The windows and pages, as the modules see them.
  virtual Shell& shell() = 0;
  // Prepares the toolkit; an error when there is no display.
  virtual Result<void> init() = 0;
  // Runs `on_start` and then the loop until an exit request; returns the
  // requested exit code.
  virtual int run_loop(std::function<void()> on_start) = 0;
};

// The window shell serving `resources`, keeping its web data in `data_dir`. An
// error on a system without one.
Result<std::unique_ptr<WindowShell>> make_window_shell(ShellResources resources, const std::filesystem::path& data_dir,
                                                       ShellCallbacks callbacks);

}  // namespace tarvo::platform
