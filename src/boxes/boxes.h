// The gate-box listener. Gate boxes report each card swipe by calling a path
// on the gym PC (boxes/swipe.h); the listener answers the box at once, then
// remembers the box by its address and reports the swipe to the window
// "main" as "box-swipe" {ip, script, way, card, at}. boxes_get is a plain GET
// the page uses to ask another program on the network about a card.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "boxes/boxes_state.h"
#include "http/server.h"
#include "lib/bridge.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo::boxes {

// Bounds of the listener and of boxes_get. The program uses the defaults;
// tests may manage a BoxesSettings state to change them.
struct BoxesSettings {
  http::Limits limits = default_limits();
  std::chrono::milliseconds get_connect_timeout{3000};
  std::chrono::milliseconds get_timeout{8000};
  std::size_t get_max_bytes = 1024 * 1024;

  static http::Limits default_limits() {
    http::Limits l;
    l.max_connections = 32;
    l.max_header_bytes = 8 * 1024;
    l.max_body_bytes = 64 * 1024;
    l.read_timeout = std::chrono::seconds(10);
    return l;
  }
};

// boxes_listen: port 0 stops; the running port is kept (error untouched);
// any other port replaces the listener. A bind failure is kept in `error`
// ("port {port}: {error}"), never returned.
json listen(BoxesState& state, platform::Shell* shell, std::uint16_t port, const BoxesSettings& settings = {});
// {running, port, error, addresses, boxes}.
json snapshot(BoxesState& state);
// The port the listener is actually bound to.
std::optional<std::uint16_t> bound_port(BoxesState& state);

// One box call.
void box_request(Shared& s, platform::Shell* shell, http::Exchange& exchange);

// boxes_get's body: "not a web address: {url}", "{status}: {body}" for 400
// and above, the client's error text, or the answer's body as text (empty
// when it is not UTF-8). Answers longer than the limit are refused.
Result<std::string> fetch(const std::string& url, const BoxesSettings& settings = {});

}  // namespace tarvo::boxes

namespace tarvo {
bridge::CommandResult boxes_listen(bridge::Args& args);
bridge::CommandResult boxes_status(bridge::Args& args);
bridge::CommandResult boxes_get(bridge::Args& args);
bridge::CommandResult boxes_allow_firewall(bridge::Args& args);
}  // namespace tarvo
