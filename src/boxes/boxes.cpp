/*
 * Runs the gate-box HTTP listener and its bridge commands. listen swaps the server held in Shared
 * under listener_mutex, and every request the server accepts goes through box_request, which
 * answers the box, records it by peer address and emits a window event. snapshot reads the three
 * separately locked parts of Shared into one JSON object. The server callback holds only a weak
 * pointer to Shared, so a request that arrives after BoxesState is gone is not handled. Replaced
 * servers are stopped and parked in retired until their connections reach zero, the destructor
 * stops and drains all of them, and fetch performs the outbound GET behind boxes_get.
 */
#include "boxes/boxes.h"

#include <algorithm>

#include "boxes/swipe.h"
#include "http/client.h"
#include "platform/shell.h"
#include "relay/addresses.h"
#include "relay/firewall.h"

namespace tarvo {

BoxesState::BoxesState() : shared_(std::make_shared<boxes::Shared>()) {}

// Servers are moved out under listener_mutex and then stopped and drained after the lock is
// released, so the wait for requests still being answered happens without holding it.
BoxesState::~BoxesState() {
  auto& s = *shared_;
  std::vector<std::unique_ptr<http::Server>> servers;
  {
    std::lock_guard lock(s.listener_mutex);
    if (s.server) servers.push_back(std::move(s.server));
    for (auto& r : s.retired) servers.push_back(std::move(r));
    s.retired.clear();
  }
  for (auto& server : servers) {
    server->stop();
    server->drain();
  }
}

}  // namespace tarvo

namespace tarvo::boxes {
namespace {

std::uint64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A clock set before 1970 gives a negative count, which is clamped to 0 because the stamp is
  // unsigned.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

BoxesSettings settings_of(Application& app) {
  return app.has_state<BoxesSettings>() ? app.state<BoxesSettings>() : BoxesSettings{};
}

}  // namespace

// A target that parse_swipe rejects gets a 404 and changes no state.
void box_request(Shared& s, platform::Shell* shell, http::Exchange& exchange) {
  const auto& req = exchange.request();
  auto swipe = parse_swipe(req.target);
  if (!swipe) {
    exchange.respond(http::Response{404, "text/plain; charset=UTF-8", "Not found", {}});
    return;
  }
  // The box has its answer before anything else happens.
  exchange.respond(http::Response{200, "text/plain", "", {}});
  // The stamp is taken after the box has been answered, so it also marks when the record and the
  // event were made.
  std::uint64_t at = now_ms();
  {
    std::lock_guard lock(s.boxes_mutex);
    // Records are keyed by peer address, so a later swipe from the same address replaces the
    // earlier record, and an unknown address shares the empty key.
    s.boxes[req.peer_ip] = BoxRecord{req.peer_ip, swipe->card, at, swipe->script};
  }
  // With no shell the swipe is only recorded.
  if (shell)
    shell->emit_to(
        "main", "box-swipe",
        json{{"ip", req.peer_ip}, {"script", swipe->script}, {"way", swipe->way}, {"card", swipe->card}, {"at", at}});
}

json listen(BoxesState& state, platform::Shell* shell, std::uint16_t port, const BoxesSettings& settings) {
  auto& s = state.shared();
  {
    std::lock_guard slot(s.listener_mutex);
    // Port 0 never matches here, so asking for 0 always takes the replace path and ends with no
    // server running.
    if (port != 0 && s.server && s.port == port) {
      // Same port: nothing changes.
    } else {
      if (s.server) {
        s.server->stop();
        // Before the current server is parked, retired servers with no connections left are freed,
        // so the list does not grow with every restart.
        std::erase_if(s.retired, [](const std::unique_ptr<http::Server>& r) { return r->connections() == 0; });
        s.retired.push_back(std::move(s.server));
      }
      {
        std::lock_guard lock(s.error_mutex);
        // The old bind error is cleared on every change, including a plain stop.
        s.error.reset();
      }
      if (port != 0) {
        // A weak pointer keeps the server callback from holding Shared alive.
        std::weak_ptr<Shared> weak = state.share();
        auto server = http::Server::start("0.0.0.0", port, settings.limits, [weak, shell](http::Exchange& exchange) {
          if (auto shared = weak.lock()) box_request(*shared, shell, exchange);
        });
        if (server) {
          s.server = std::move(server).value();
          s.port = port;
        } else {
          // The slot stays empty because the old server was already retired, and s.port keeps its
          // old value; snapshot reports a port only while a server runs.
          std::lock_guard lock(s.error_mutex);
          s.error = "port " + std::to_string(port) + ": " + server.error();
        }
      }
    }
  }
  // snapshot takes listener_mutex itself, so it must run after the slot lock above is released.
  return snapshot(state);
}

json snapshot(BoxesState& state) {
  auto& s = state.shared();
  bool running;
  json port = nullptr;
  {
    std::lock_guard lock(s.listener_mutex);
    running = s.server != nullptr;
    // This is the port that was asked for; bound_port gives the one actually bound.
    if (running) port = s.port;
  }
  json boxes = json::array();
  {
    std::lock_guard lock(s.boxes_mutex);
    // std::map iterates in key order, so boxes come out sorted by ip bytes.
    for (const auto& [ip, b] : s.boxes)
      boxes.push_back(json{{"ip", b.ip}, {"script", b.script}, {"last_card", b.last_card}, {"last_seen", b.last_seen}});
  }
  json error = nullptr;
  {
    std::lock_guard lock(s.error_mutex);
    if (s.error) error = *s.error;
  }
  json addresses = json::array();
  // The local addresses are read again on every call, outside any lock.
  for (auto& a : relay::local_ipv4_addresses()) addresses.push_back(std::move(a));
  return json{{"running", running},
              {"port", std::move(port)},
              {"error", std::move(error)},
              {"addresses", std::move(addresses)},
              {"boxes", std::move(boxes)}};
}

std::optional<std::uint16_t> bound_port(BoxesState& state) {
  std::lock_guard lock(state.shared().listener_mutex);
  if (!state.shared().server) return std::nullopt;
  return state.shared().server->port();
}

Result<std::string> fetch(const std::string& url, const BoxesSettings& settings) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return err("not a web address: " + url);
  http::Outgoing request;
  request.url = url;
  http::ClientOptions options;
  options.connect_timeout = settings.get_connect_timeout;
  options.timeout = settings.get_timeout;
  options.max_body_bytes = settings.get_max_bytes;
  TRY(answer, http::exchange(request, options));
  // This is checked before the status, so an oversized error answer is reported as too long rather
  // than by its status.
  if (answer.body_cut)
    return err(url + ": the answer is longer than " + std::to_string(settings.get_max_bytes) + " bytes");
  // A non-UTF-8 body becomes empty here, so an error answer then reads only "{status}: ".
  std::string body = http::is_utf8(answer.body) ? std::move(answer.body) : std::string();
  if (answer.status >= 400) return err(std::to_string(answer.status) + ": " + body);
  return body;
}

}  // namespace tarvo::boxes

namespace tarvo {

bridge::CommandResult boxes_listen(bridge::Args& args) {
  auto& state = args.boxes();
  TRY(port, args.u16("port"));
  return boxes::listen(state, &args.app().shell(), port, boxes::settings_of(args.app()));
}

bridge::CommandResult boxes_status(bridge::Args& args) { return boxes::snapshot(args.boxes()); }

bridge::CommandResult boxes_get(bridge::Args& args) {
  TRY(url, args.text("url"));
  TRY(body, boxes::fetch(url, boxes::settings_of(args.app())));
  return json(std::move(body));
}

bridge::CommandResult boxes_allow_firewall(bridge::Args& args) {
  TRY(port, args.u16("port"));
  // The rule is opened for the local network only, under the fixed boxes rule name.
  TRY_VOID(relay::allow_firewall_port(args.app(), relay::kBoxesRuleName, port, relay::Reach::local_network));
  return json(nullptr);
}

}  // namespace tarvo
