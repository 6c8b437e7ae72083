// Where the gym server package and the server's data live.
//
// The package is a folder holding php/<launcher> and api/artisan, looked for
// in TARVO_SERVER_BUNDLE, then in "server" inside each of the program's
// resource folders. On Linux the resource folders are the executable's own
// folder and <exe dir>/../share/tarvo (an installed layout); they stand in
// for the shell's resource folder beside the Windows program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

class Application;

// The PHP launcher inside the package's php folder ("php.exe" on Windows).
inline constexpr const char* kPhpLauncher = "php";

// What the gym server role needs to know of the application; copied into
// the threads it starts.
struct HostContext {
  std::filesystem::path app_data_dir;  // the per-user application data folder (empty: unknown)
  std::string version;                 // the program's version text
  bool test_build = false;             // the identifier ends in ".test"
  std::vector<std::filesystem::path> resource_dirs;
};

HostContext host_context(Application& app);

// The program's resource folders, in search order.
std::vector<std::filesystem::path> resource_dirs();

// The located package and the data locations; copied freely between threads.
struct ServerPaths {
  std::filesystem::path php_exe;   // (package)/php/<launcher>
  std::filesystem::path api_dir;   // (package)/api
  std::filesystem::path data_dir;  // (application data)/server
  std::string version;
  // (Documents)/Tarvo Backups/Gym server[ (test)]; absent when Documents is unknown.
  std::optional<std::filesystem::path> backups_dir;
  // Made for each start of the server: the gateway sends it with every
  // request it passes on, so that the server believes the forwarding headers
  // of the gateway's requests only. Empty: none (forwarding headers are then
  // never believed). Never written to a log.
  std::string gateway_secret;
};

// The first candidate folder holding php/<launcher> and api/artisan as
// regular files (not folders, not symbolic links); absent when none does or
// the application data folder is unknown.
std::optional<ServerPaths> locate_server_bundle(const HostContext& context);

// Windows verbatim paths made plain for PHP: "\\?\UNC\server\share" becomes
// "\\server\share", "\\?\C:\x" becomes "C:\x"; any other path is unchanged.
std::filesystem::path simplify_verbatim_path(const std::filesystem::path& path);

}  // namespace tarvo
