// The terminal push relay. Fingerprint terminals talk to the gym PC under
// "/iclock/"; the relay answers every request itself, records each terminal,
// reports attendance uploads to the window "main" ("fingerprint-scans"),
// queues every upload for the flusher to deliver to the upstream (the gym
// server), and forwards the other requests there. Handshake answers are kept
// per terminal so that terminals keep working while the upstream is away.
//
// The upstream outage rule: after a failed exchange, GET requests are
// answered locally without any exchange for the outage window (20 s); after
// that every GET tries again, until an answer below 500 ends the outage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/server.h"
#include "lib/bridge.h"
#include "relay/relay_state.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo::relay {

struct UpstreamAnswer {
  std::uint16_t status = 0;
  std::string body;
  std::optional<std::string> date;  // the upstream's Date header, passed on to the terminal
};

// The relay state as the program starts with it: the queue and the saved
// upstream and handshakes read back from `fingerprint_dir` (an unreadable
// file is kept aside and restores nothing), no terminals, no listener,
// flusher not started.
std::unique_ptr<RelayState> restore(const std::filesystem::path& fingerprint_dir, platform::Shell* shell,
                                    RelaySettings settings = {});
// Starts the flusher when uploads wait and an upstream is known (start-up).
void start_flusher_if_pending(RelayState& state);

// relay_start: stores the upstream (trailing "/" removed), starts the flusher
// and the listener on 0.0.0.0:`port` (kept when already on that port).
// Fails with "port {port}: {error}" when the port can't be bound.
Result<json> start(RelayState& state, std::uint16_t port, std::string_view upstream);
// relay_stop: the listener ends; queue, upstream and flusher are untouched.
json stop(RelayState& state);
// {running, port, addresses, terminals, waiting, server_reachable}.
json snapshot(RelayState& state);
// The port the listener is actually bound to (the system's choice for 0).
std::optional<std::uint16_t> bound_port(RelayState& state);

// One terminal request.
void relay_request(Shared& s, http::Exchange& exchange);
// A GET to the upstream, unless the outage rule says to answer locally.
std::optional<UpstreamAnswer> relay_try_upstream(Shared& s, std::string_view path);
// One exchange with the upstream; none when no upstream is stored, no answer
// came or the status is 500 or above (which starts an outage). A path the
// relay would not forward is answered 400 here without an exchange.
std::optional<UpstreamAnswer> relay_forward(Shared& s, const std::string& method, std::string_view path,
                                            const std::optional<std::string>& content_type, const std::string& body);
// Stores an upload durably at the back of the queue and wakes the flusher;
// false (nothing queued) when it can't be written.
bool enqueue_upload(Shared& s, const Upload& upload);
// Starts the flusher the first time it is called.
void start_relay_flusher(const std::shared_ptr<Shared>& s);

}  // namespace tarvo::relay

namespace tarvo {
bridge::CommandResult relay_start(bridge::Args& args);
bridge::CommandResult relay_stop(bridge::Args& args);
bridge::CommandResult relay_status(bridge::Args& args);
}  // namespace tarvo
