// The platform objects on Windows: Credential Manager, the notification area,
// the user's Run key and the named-pipe guard. There is no window shell on
// Windows yet.
#include "platform/factory.h"

#include "platform/windows/credential_store.h"
#include "platform/windows/notify_tray.h"
#include "platform/windows/run_key_autostart.h"
#include "platform/windows/single_instance.h"
#include "util/path_text.h"

namespace tarvo::platform {

std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<CredentialManagerStore>(); }

// The icons are handed to the shell in memory, so no folder is needed.
std::unique_ptr<TrayHost> make_tray_host(const std::filesystem::path&) { return std::make_unique<NotifyTrayHost>(); }

std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name,
                                          const std::filesystem::path& executable, std::vector<std::string> args) {
  return std::make_unique<RunKeyAutostart>(
      identifier, name, executable.empty() ? std::string() : path_to_utf8(executable), std::move(args));
}

Claim claim_instance(const std::string& identifier) { return claim_single_instance(identifier); }

Result<std::unique_ptr<WindowShell>> make_window_shell(ShellResources, const std::filesystem::path&, ShellCallbacks) {
  return err("there is no window shell on Windows yet");
}

}  // namespace tarvo::platform
