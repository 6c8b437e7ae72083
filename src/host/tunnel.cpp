#include "host/tunnel.h"

#include "host/host.h"
#include "lib/bridge.h"

namespace tarvo {

namespace {

Result<std::string> required_text(const json* value, const char* name) {
  if (!value) return err(std::string("missing field `") + name + "`");
  if (!value->is_string()) return err(bridge::Args::describe_mismatch(*value, "a string"));
  return value->get<std::string>();
}

}  // namespace

Result<NamedTunnel> parse_named_tunnel(const json& value) {
  const json *token = nullptr, *hostname = nullptr;
  if (value.is_object()) {
    auto field = [&](const char* key) -> const json* {
      auto it = value.find(key);
      return it == value.end() ? nullptr : &*it;
    };
    token = field("token");
    hostname = field("hostname");
  } else if (value.is_array()) {
    if (value.size() != 2)
      return err("invalid length " + std::to_string(value.size()) + ", expected struct NamedTunnel with 2 elements");
    token = &value[0];
    hostname = &value[1];
  } else {
    return err(bridge::Args::describe_mismatch(value, "struct NamedTunnel"));
  }
  TRY(t, required_text(token, "token"));
  TRY(h, required_text(hostname, "hostname"));
  return NamedTunnel{std::move(t), std::move(h)};
}

void report_cloudflared_missing(Host& host, platform::Shell& shell, std::uint64_t generation) {
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    if (host.generation != generation) return;
    status_set_error(host.status, "cloudflared_missing", std::nullopt);
    copy = host.status;
  }
  emit_host_status(shell, copy);
}

void run_tunnel(Host& host, platform::Shell& shell, std::uint64_t generation, const TunnelRequest&) {
  // The tunnel client is not shipped with the program yet.
  report_cloudflared_missing(host, shell, generation);
}

}  // namespace tarvo
