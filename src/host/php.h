// The gym server's PHP command lines. Every PHP process gets the same
// options and environment (the server's settings come only from the
// environment), is started hidden and joins the kill-on-close group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bundle.h"
#include "platform/process.h"
#include "util/result.h"
#include "util/utf8.h"

namespace tarvo {

// The host name of SANCTUM_STATEFUL_DOMAINS: under the reserved ".invalid"
// domain, so that no request's host counts as a stateful first-party one.
inline constexpr const char* kNoStatefulDomain = "gym-pc.invalid";

// PHP with `cwd` as working folder, empty standard input, the environment
// (PHP_INI_SCAN_DIR removed, the server's variables set) and the three
// leading options (extension folder, certificate bundle twice). Callers add
// their arguments and choose the output streams.
platform::ProcessSpec php_command(const ServerPaths& paths, const std::filesystem::path& cwd);

// Runs PHP with `args` to its end, reading both output streams. Success: the
// whole output (standard output, then standard error). Exit code other than
// 0: the last 1500 characters of that output. Start failure: its text.
Result<std::string> run_php_to_completion(const ServerPaths& paths, const std::vector<std::string>& args,
                                          const std::filesystem::path& cwd);

// run_php_to_completion of "artisan", `args`, "--no-interaction" in api/.
Result<std::string> run_artisan(const ServerPaths& paths, std::vector<std::string> args);

// One PHP worker: PHP's built-in web server on 127.0.0.1:`port` for the
// application, output discarded.
Result<platform::Child> php_server_command(const ServerPaths& paths, std::uint16_t port);

// The relative path from `from` to `to` (both absolute or both relative):
// one ".." per remaining component of `from`, then the rest of `to`. None
// when either is empty or their first components (root or drive) differ.
std::optional<std::filesystem::path> relative_path(const std::filesystem::path& from, const std::filesystem::path& to);

// The last `n` characters (code points) of UTF-8 text.
std::string last_chars(const std::string& text, std::size_t n);

}  // namespace tarvo
