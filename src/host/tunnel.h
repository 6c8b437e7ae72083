// The tunnel that publishes the gateway to the gym's other devices through
// cloudflared, the tunnel provider's client program.
//
// A quick tunnel gets a temporary public https address chosen by the
// provider, which the client prints on its error output; a named tunnel is
// configured at the provider, identified by its token and reached at the
// gym's own host name. The start thread runs the client after the local
// server was published and then reads the client's error output until it
// ends, reporting into the host under the start's generation: every write of
// a replaced or stopped start is dropped.
//
// A tunnel failure sets phase "error" ("cloudflared_missing",
// "tunnel_failed", "tunnel_exited") and leaves `serving`, `localUrl`, `mode`
// and the local server as they are, so the gym server stays reachable on the
// PC itself. A client whose output has ended is always ended and waited for
// here, so no client keeps publishing the server without being tracked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bundle.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo {

struct Host;

// A permanent tunnel, sent by the page as host_start's `tunnel`.
struct NamedTunnel {
  std::string token;
  std::string hostname;
};

// {token, hostname} (other keys ignored) or [token, hostname].
Result<NamedTunnel> parse_named_tunnel(const json& value);

enum class TunnelKind { none, quick, named };

struct TunnelRequest {
  TunnelKind kind = TunnelKind::none;
  std::optional<NamedTunnel> named;  // for TunnelKind::named
};

// The client program's file name.
inline constexpr const char* kCloudflaredName = "cloudflared";

// The provider's domain for quick tunnels; TARVO_QUICK_TUNNEL_DOMAIN, when
// set and not empty, replaces it.
inline constexpr const char* kQuickTunnelDomain = "trycloudflare.com";
std::string quick_tunnel_domain();

// Where the client program is looked for, in this order: the executable's
// own folder, the resource folders, the program folders, then each folder of
// `path` (PATH's syntax; empty and relative entries are skipped, so the
// working folder is never searched).
struct CloudflaredSearch {
  std::optional<std::filesystem::path> exe_dir;
  std::vector<std::filesystem::path> resource_dirs;
  std::vector<std::filesystem::path> program_dirs;  // each holds the client itself
  std::string path;
};

// The search of this program: its executable's folder, the context's
// resource folders, "/opt/cloudflared" and "/usr/local/lib/cloudflared"
// (where a client installed by hand for all users lives, as under the
// program-files folders elsewhere), and PATH.
CloudflaredSearch cloudflared_search(const HostContext& context);

// The first candidate that exists, is a regular file (symbolic links
// followed) and may be executed.
std::optional<std::filesystem::path> find_cloudflared(const CloudflaredSearch& where);

// The public address on one line of the client's output: from the first
// "https://" up to the first white space or "|" (or the line's end), when it
// ends with "." followed by `quick_domain`.
std::optional<std::string> quick_tunnel_address(std::string_view line, std::string_view quick_domain);

// The tunnel start, on the start thread: find the client, start it, attach
// it and watch its output until it ends. Reports under `generation`.
void run_tunnel(Host& host, platform::Shell& shell, const HostContext& context, std::uint64_t generation,
                const TunnelRequest& request);

// For a current generation: stores the client in the host (a previous one is
// ended and waited for), sets `mode` and, for a named tunnel, `publicUrl`,
// emits "host-status" and answers true; `child` is then moved from. A stale
// generation answers false and leaves `child` to the caller.
bool attach_tunnel(Host& host, platform::Shell& shell, std::uint64_t generation, platform::Child& child,
                   const TunnelRequest& request);

// Reads the client's error output (`output`, closed here) to its
// end and reports the public address, the phase "online" and the client's
// end. Bytes that are not UTF-8 are read as U+FFFD. At the end, for a
// current generation, the attached client is taken out of the host, ended
// and waited for.
void tunnel_watch(Host& host, platform::Shell& shell, std::uint64_t generation, platform::Pipe output,
                  std::string_view quick_domain);

// No tunnel client: "cloudflared_missing" without detail.
void report_cloudflared_missing(Host& host, platform::Shell& shell, std::uint64_t generation);
// The client could not be started: "tunnel_failed" with the error text.
void report_tunnel_failed(Host& host, platform::Shell& shell, std::uint64_t generation, std::string error);

}  // namespace tarvo
