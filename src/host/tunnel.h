// The tunnel that publishes the gateway to the gym's other devices. Only its
// request and the seam the start thread calls exist so far: the tunnel
// client itself is not part of the program yet, so a start that wants a
// tunnel reports "cloudflared_missing" and keeps its local server running.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Starts the tunnel and watches it on the start thread, after the local
// server was published; reports into the host under `generation`.
void run_tunnel(Host& host, platform::Shell& shell, std::uint64_t generation, const TunnelRequest& request);

// No tunnel client: phase "error", "cloudflared_missing", the local server
// left running. A stale generation changes nothing.
void report_cloudflared_missing(Host& host, platform::Shell& shell, std::uint64_t generation);

}  // namespace tarvo
