// The platform objects on Linux: libsecret, AppIndicator, XDG autostart, the
// lock-file guard and the GTK + WebKitGTK shell.
#include "platform/factory.h"

#include "platform/linux/appindicator_tray.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/xdg_autostart.h"

namespace tarvo::platform {

// Each call builds a new SecretServiceStore and hands ownership to the caller.
std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<SecretServiceStore>(); }

std::unique_ptr<TrayHost> make_tray_host(const std::filesystem::path& icon_dir) {
  // An empty icon_dir falls back to "/tmp" as the folder given to the AppIndicator tray host; any
  // other path is passed on as its string form.
  return std::make_unique<AppIndicatorTrayHost>(icon_dir.empty() ? std::string("/tmp") : icon_dir.string());
}

std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name,
                                          const std::filesystem::path& executable, std::vector<std::string> args) {
  // The executable path is turned into a string and the argument list is moved in, so the caller's
  // vector is left moved-from.
  return std::make_unique<XdgAutostart>(identifier, name, executable.string(), std::move(args));
}

// Forwards to the Linux lock-file guard unchanged.
Claim claim_instance(const std::string& identifier) { return claim_single_instance(identifier); }

namespace {

// Adapts GtkShell to the WindowShell interface: it owns one GtkShell by value, forwards init and
// run_loop to it, and shell() exposes that same object for window calls.
class GtkWindowShell : public WindowShell {
 public:
  GtkWindowShell(ShellResources resources, std::string data_dir, ShellCallbacks callbacks)
      : shell_(std::move(resources), std::move(data_dir), std::move(callbacks)) {}

  Shell& shell() override { return shell_; }
  Result<void> init() override { return shell_.init(); }
  int run_loop(std::function<void()> on_start) override { return shell_.run_loop(std::move(on_start)); }

 private:
  GtkShell shell_;
};

}  // namespace

Result<std::unique_ptr<WindowShell>> make_window_shell(ShellResources resources, const std::filesystem::path& data_dir,
                                                       ShellCallbacks callbacks) {
  // The explicit unique_ptr<WindowShell> converts the derived pointer so it fits the Result; this
  // path never returns an error, since failures surface later from init().
  return std::unique_ptr<WindowShell>(
      std::make_unique<GtkWindowShell>(std::move(resources), data_dir.string(), std::move(callbacks)));
}

}  // namespace tarvo::platform
