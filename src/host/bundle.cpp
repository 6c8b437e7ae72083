/*
 * Finds the gym server package among candidate folders and turns it, with the application data
 * folder, into the paths the server is started with. host_context gathers the application's values
 * and resource_dirs, which locate_server_bundle then searches; simplify_verbatim_path is applied
 * to every path derived from the package or data folder.
 */
#include "host/bundle.h"

#include <cstdlib>
#include <system_error>

#include "lib/application.h"
#include "platform/paths.h"
#include "util/path_text.h"

namespace tarvo {

namespace fs = std::filesystem;

HostContext host_context(Application& app) {
  HostContext c;
  c.app_data_dir = app.services().app_data_dir;
  c.version = app.context().version;
  c.test_build = app.context().is_test_build();
  c.resource_dirs = resource_dirs();
  return c;
}

std::vector<fs::path> resource_dirs() {
  std::vector<fs::path> dirs;
  auto exe = platform::current_exe();
  // When the executable's path is unknown the list is empty, so only TARVO_SERVER_BUNDLE can name
  // a package.
  if (!exe) return dirs;
  fs::path dir = exe->parent_path();
  dirs.push_back(dir);
  dirs.push_back((dir / ".." / "share" / "tarvo").lexically_normal());
  return dirs;
}

fs::path simplify_verbatim_path(const fs::path& path) {
  const std::string text = path_to_utf8(path);
  // The prefix is eight characters, so "\\?\UNC\srv\share" keeps "srv\share" and gains "\\".
  if (text.rfind("\\\\?\\UNC\\", 0) == 0) return path_from_utf8("\\\\" + text.substr(8));
  // For "\\?\C:\x", index 5 holds the drive colon; dropping four characters leaves "C:\x".
  if (text.size() >= 6 && text.rfind("\\\\?\\", 0) == 0 && text[5] == ':') return path_from_utf8(text.substr(4));
  return path;
}

namespace {

bool regular_file(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a regular file does not count.
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

bool is_package(const fs::path& dir) {
  return regular_file(dir / "php" / kPhpLauncher) && regular_file(dir / "api" / "artisan");
}

}  // namespace

std::optional<ServerPaths> locate_server_bundle(const HostContext& context) {
  std::vector<fs::path> candidates;
  if (const char* env = std::getenv("TARVO_SERVER_BUNDLE")) candidates.emplace_back(env);
  for (const auto& dir : context.resource_dirs) candidates.push_back(dir / "server");

  std::optional<fs::path> package;
  for (const auto& c : candidates) {
    // The first matching candidate wins, so the environment variable takes precedence over the
    // resource folders.
    if (is_package(c)) {
      package = c;
      break;
    }
  }
  if (!package || context.app_data_dir.empty()) return std::nullopt;

  fs::path root = simplify_verbatim_path(*package);
  ServerPaths paths;
  paths.php_exe = simplify_verbatim_path(root / "php" / kPhpLauncher);
  paths.api_dir = simplify_verbatim_path(root / "api");
  paths.data_dir = simplify_verbatim_path(context.app_data_dir / "server");
  paths.version = context.version;
  if (auto documents = platform::documents_dir())
    paths.backups_dir = *documents / "Tarvo Backups" / (context.test_build ? "Gym server (test)" : "Gym server");
  return paths;
}

}  // namespace tarvo
