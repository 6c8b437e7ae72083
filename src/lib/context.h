// The application context: build-time configuration the shell starts with
// (identity, main window, embedded web build, icon, updater settings and the
// grants every window of the program holds). Built once, read-only after.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "util/assets.h"

namespace tarvo {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string install_mode;            // "passive"
};

// Which plug-in commands a window may call, by window label pattern.
struct Capability {
  std::vector<std::string> windows;      // exact labels or "prefix-*"
  std::vector<std::string> permissions;  // "plugin:command"
};

struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string description;
  std::string package_name;
  platform::WindowOptions main_window;
  std::vector<unsigned char> default_window_icon;  // PNG; empty when none
  UpdaterSettings updater;
  std::vector<Capability> capabilities;
  const AssetTable* assets = nullptr;

  // True when an identifier ending in ".test" marks a test build.
  bool is_test_build() const;
  // Whether the window labelled `label` may call `plugin`'s `command`.
  bool allows(std::string_view label, std::string_view plugin, std::string_view command) const;
};

// Builds the generated context (the embedded assets come from the linked
// asset library).
Context build_context();

}  // namespace tarvo
