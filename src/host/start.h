// The host start sequence, run on one thread per start: prepare the data,
// migrate and seed, bring up the gateway listener and four PHP workers, wait
// until every worker accepts connections, publish the running server, then
// start the tunnel. Every report carries the start's generation.
//
// A start that became stale (stopped or replaced) stops what it has built at
// the next step boundary instead of running on; and only one start at a time
// holds the gateway's port and workers, so a stale start still tearing down
// never makes the next one fail with "port_busy".
#pragma once

#include <cstdint>
#include <filesystem>

#include "host/bundle.h"
#include "host/start_options.h"
#include "host/tunnel.h"
#include "platform/shell.h"
#include "util/result.h"

namespace tarvo {

struct Host;

void host_start_task(Host& host, platform::Shell& shell, const HostContext& context, const TunnelRequest& tunnel,
                     std::uint64_t generation, const StartOptions& options);

// The storage tree and the cache folder under the data folder. Error: the
// "prepare_failed" detail ("{folder}: {error}").
Result<void> prepare_data_dirs(const ServerPaths& paths);

// Deletes the "*.php" files (exact, case-sensitive extension, not
// recursive) of data/cache and api/bootstrap/cache; failures are skipped.
void clear_php_caches(const ServerPaths& paths);

// Keeps a valid data/app.key ("base64:" and 32 bytes in standard base64,
// surrounding white space allowed) or writes a new one, through a ".part"
// file renamed over the old, so the key file is never seen half-written.
// Answers whether a new key was written. Error: the "prepare_failed" detail.
Result<bool> ensure_app_key(const std::filesystem::path& data_dir);

}  // namespace tarvo
