#include "host/host.h"

namespace tarvo {

const char* phase_name(HostPhase phase) {
  switch (phase) {
    case HostPhase::off: return "off";
    case HostPhase::preparing: return "preparing";
    case HostPhase::starting: return "starting";
    case HostPhase::online: return "online";
    case HostPhase::error: return "error";
  }
  return "off";
}

json to_json(const HostStatus& s) {
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  json out = json::object();
  out["phase"] = phase_name(s.phase);
  out["serving"] = s.serving;
  out["localUrl"] = opt(s.local_url);
  out["publicUrl"] = opt(s.public_url);
  out["mode"] = opt(s.mode);
  out["error"] = opt(s.error);
  out["detail"] = opt(s.detail);
  return out;
}

void reset_host(Host& host) {
  ++host.generation;
  host.status = HostStatus{};
}

void stop_host_on_exit(Host& host) {
  std::lock_guard lock(host.mutex);
  reset_host(host);
}

}  // namespace tarvo
