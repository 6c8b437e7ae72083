/*
 * Assembles the build-time Context the shell starts from and answers its two queries.
 * build_context fills the identity strings and version from generated macros, sizes and centres
 * the main window, copies the icon embedded at build time, and points the updater at one endpoint
 * template under the configured origin. It grants one capability to the main window and to windows
 * labelled entrance-* or live-*. That capability's permissions come from plugin_permissions, which
 * flattens a fixed plug-in list into "plugin:command" strings. allows matches a window label
 * against each capability's patterns through label_matches, then looks for the exact permission
 * string.
 */
#include "lib/context.h"

#include "context_values.h"
#include "util/incbin.h"

namespace tarvo {
namespace {

// The default window icon (32x32 PNG), pulled in at build time.
TARVO_INCBIN(tarvo_window_icon, TARVO_CTX_ICON_FILE);

// Builds a fresh vector on each call, in table order, plug-in by plug-in; allows only checks for
// membership, so the order has no effect on grants.
std::vector<std::string> plugin_permissions() {
  struct Plugin {
    const char* name;
    std::vector<const char*> commands;
  };
  const std::vector<Plugin> allowed = {
      {"app",
       {"bundle_type", "identifier", "register_listener", "remove_listener", "supports_multiple_windows",
        "shell_version", "version"}},
      {"autostart", {"enable", "disable", "is_enabled"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "set_focus",
        "set_fullscreen",
        "theme",
        "title"}},
  };
  std::vector<std::string> out;
  for (const auto& plugin : allowed)
    for (const char* command : plugin.commands) out.push_back(std::string(plugin.name) + ":" + command);
  return out;
}

// A pattern ending in '*' is a prefix, so "live-*" matches "live-2" and "live-" itself but not
// "live". A lone "*" leaves an empty prefix and matches every label. Any other pattern must equal
// the label exactly.
bool label_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return label.substr(0, pattern.size()) == pattern;
  }
  return pattern == label;
}

}  // namespace

bool Context::is_test_build() const {
  // Compares the last five bytes, so "app.test" is a test build, ".test" alone also counts and
  // "test" does not; the size check keeps compare from starting before the beginning of the
  // string.
  return identifier.size() >= 5 && identifier.compare(identifier.size() - 5, 5, ".test") == 0;
}

bool Context::allows(std::string_view label, std::string_view plugin, std::string_view command) const {
  // Built in the same "plugin:command" form as the granted permissions, so each check below is a
  // plain string equality.
  std::string wanted = std::string(plugin) + ":" + std::string(command);
  for (const auto& capability : capabilities) {
    bool window_ok = false;
    // A capability applies when any of its window patterns matches the label; if none does, its
    // permissions are never looked at. An empty capability list, or no match anywhere, gives
    // false.
    for (const auto& pattern : capability.windows) window_ok = window_ok || label_matches(pattern, label);
    if (!window_ok) continue;
    for (const auto& permission : capability.permissions)
      if (permission == wanted) return true;
  }
  return false;
}

Context build_context() {
  Context c;
  c.identifier = TARVO_CTX_IDENTIFIER;
  c.product_name = "Tarvo";
  c.version = TARVO_CTX_VERSION;
  c.description = "Tarvo front desk for Windows";
  c.package_name = "corvel-desktop";
  platform::WindowOptions& main = c.main_window;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tarvo";
  main.width = 1280;
  main.height = 820;
  main.min_width = 960;
  main.min_height = 640;
  main.center = true;
  // Copies the bytes between the embedded blob's start and end symbols, so the context holds its
  // own copy of the PNG.
  c.default_window_icon.assign(tarvo_window_icon, tarvo_window_icon_end);
  // The three {{...}} placeholders stay in the string; the updater fills them when it builds each
  // request address.
  c.updater = UpdaterSettings{.endpoints = {std::string(TARVO_CTX_UPDATE_ORIGIN) +
                                            "/api/v1/desktop/update/{{target}}/{{arch}}/{{current_version}}"},
                              .pubkey = TARVO_CTX_UPDATE_PUBKEY,
                              .install_mode = "passive"};
  c.capabilities = {Capability{.windows = {"main", "entrance-*", "live-*"}, .permissions = plugin_permissions()}};
  c.assets = &embedded_assets();
  return c;
}

}  // namespace tarvo
