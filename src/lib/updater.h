// Self-update: asks the update endpoint whether a newer package exists,
// downloads it, verifies its minisign signature against the context's public
// key and installs it. Nothing unsigned or tampered is ever installed.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace tarvo::updater {

struct Settings {
  std::vector<std::string> endpoints;  // with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string current_version;
  std::string target;                  // operating system, e.g. "linux"
  std::string arch;                    // e.g. "x86_64"
  std::filesystem::path install_path;  // the file the package replaces (this executable)
  std::chrono::milliseconds timeout{30000};
};

// Settings for this build (endpoints, key and version from the context,
// target and arch of this machine, this executable).
Settings settings_for(const std::vector<std::string>& endpoints, const std::string& pubkey,
                      const std::string& current_version);

struct Update {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of the .minisig file, as the endpoint sends it
};

// Fills the endpoint's placeholders.
std::string endpoint_url(std::string_view templ, const Settings& settings);

// The first endpoint that answers decides: 204 (or a version not newer than
// the running one) is no update; 200 with a valid manifest is one.
Result<std::optional<Update>> check(const Settings& settings);

// Downloads the package and verifies its signature; the bytes are returned
// only when the signature holds.
Result<std::string> download(const Settings& settings, const Update& update);

// Installs a verified package in place of `settings.install_path`.
Result<void> install(const Settings& settings, const std::string& package);

// Verifies `data` against a minisign signature (the .minisig text, or its
// base64) and public key (the .pub text, or its base64, or the key line).
Result<void> verify_minisign(std::string_view data, std::string_view signature, std::string_view pubkey);

}  // namespace tarvo::updater
