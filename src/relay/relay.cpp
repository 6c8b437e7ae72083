/*
 * Runs the terminal relay. The commands start and stop an HTTP listener whose handler,
 * relay_request, records terminals, queues POST uploads on disk, and answers other requests from
 * the upstream or from saved handshakes. One flusher thread per state sends queued uploads to the
 * upstream in order and removes each only after an answer. relay_forward is the single path to the
 * upstream; it keeps the outage instant that relay_try_upstream and snapshot read. Everything
 * shares one relay::Shared held by shared_ptr, while the listener's handler holds only a weak_ptr.
 */
#include "relay/relay.h"

#include <algorithm>

#include "http/client.h"
#include "platform/shell.h"
#include "relay/addresses.h"
#include "relay/store.h"
#include "relay/terminal.h"

namespace tarvo {

// The queue passed in holds the sequences already on disk, oldest first, as restore gives them.
RelayState::RelayState(std::filesystem::path fingerprint_dir, platform::Shell* shell, std::deque<std::uint64_t> queue,
                       Saved saved, RelaySettings settings)
    : shared_(std::make_shared<relay::Shared>()) {
  shared_->settings = std::move(settings);
  shared_->fingerprint_dir = std::move(fingerprint_dir);
  shared_->shell = shell;
  shared_->queue = std::move(queue);
  // New uploads are numbered after the newest one on disk: a restored queue {4, 9} makes the next
  // upload 10; an empty queue keeps 1.
  if (!shared_->queue.empty()) shared_->next_sequence = shared_->queue.back() + 1;
  shared_->saved = std::move(saved);
}

RelayState::~RelayState() {
  auto& s = *shared_;
  {
    // Both locks are taken together so that neither waiting thread can miss closing: the flusher
    // checks it under queue_mutex and pauses under pause_mutex.
    std::scoped_lock lock(s.queue_mutex, s.pause_mutex);
    s.closing = true;
  }
  s.queue_signal.notify_all();
  s.pause_signal.notify_all();
  // Servers are moved out under the listener lock, then stopped and drained after the lock is
  // released, so the wait for requests still being answered does not hold the slot.
  std::vector<std::unique_ptr<http::Server>> servers;
  {
    std::lock_guard lock(s.listener_mutex);
    if (s.listener) servers.push_back(std::move(s.listener->server));
    s.listener.reset();
    for (auto& r : s.retired) servers.push_back(std::move(r));
    s.retired.clear();
  }
  for (auto& server : servers) {
    server->stop();
    server->drain();
  }
  // The flusher has been woken above and also sees closing through the exchange's cancel flag, so
  // the join waits at most for its current step.
  if (s.flusher.joinable()) s.flusher.join();
}

}  // namespace tarvo

namespace tarvo::relay {
namespace {

std::uint64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A clock set before 1970 gives 0 rather than wrapping to a huge unsigned value.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void emit_fingerprint_scans(Shared& s, const std::string& serial, std::vector<std::string> lines) {
  // Without a shell no event is sent; the upload has already been queued by then.
  if (!s.shell) return;
  json list = json::array();
  for (auto& line : lines) list.push_back(std::move(line));
  s.shell->emit_to("main", "fingerprint-scans", json{{"serial_number", serial}, {"lines", std::move(list)}});
}

// Takes the listener out of the slot and stops it (caller holds the slot lock).
void retire_listener(Shared& s) {
  // No listener: nothing to retire, and retired is left as it is.
  if (!s.listener) return;
  auto server = std::move(s.listener->server);
  s.listener.reset();
  server->stop();
  // Earlier retired servers with no open connections are dropped first, so retired holds only the
  // new one and those that may still be answering.
  std::erase_if(s.retired, [](const std::unique_ptr<http::Server>& r) { return r->connections() == 0; });
  s.retired.push_back(std::move(server));
}

// Holds its own shared_ptr, so Shared outlives every command while this thread runs.
void flusher_loop(std::shared_ptr<Shared> s) {
  UploadStore store(s->queue_dir());
  for (;;) {
    std::uint64_t sequence;
    {
      std::unique_lock lock(s->queue_mutex);
      // The lock is released before the file read and the exchange, so uploads can be queued
      // meanwhile.
      s->queue_signal.wait(lock, [&] { return !s->queue.empty() || s->closing; });
      if (s->closing) return;
      sequence = s->queue.front();
    }
    // Only the flusher removes uploads, so the front's file stays while it
    // is read without the lock.
    bool unreadable = false;
    // get tells two cases apart. A missing or damaged file gives no upload and leaves the flag
    // clear, and the entry is dropped. A file that could not be read leaves the flag set, and it
    // is retried.
    auto front = store.get(sequence, &unreadable);
    if (!front && !unreadable) {
      // Gone or damaged on disk since start (kept aside by the store).
      std::lock_guard lock(s->queue_mutex);
      s->queue.pop_front();
      continue;
    }
    std::optional<UpstreamAnswer> answer;
    // When the file could not be read, answer stays empty and takes the pause path below, like a
    // failed delivery.
    if (front) answer = relay_forward(*s, "POST", front->path, front->content_type, front->body);
    // The exchange is cancelled through closing, so teardown is checked before the empty answer is
    // taken as a failure; the upload stays queued on disk.
    if (s->closing) return;
    if (!answer) {  // also a file that could not be read now: tried again after the pause
      std::unique_lock lock(s->pause_mutex);
      // Waits retry_pause (15 s by default), or less when closing is set, then tries the same
      // front again.
      s->pause_signal.wait_for(lock, s->settings.retry_pause, [&] { return s->closing.load(); });
      continue;
    }
    // Only the flusher removes uploads: the front is still the one sent.
    std::lock_guard lock(s->queue_mutex);
    // Any answer below 500, even 400, counts as delivered; the entry leaves the queue and its file
    // is removed under the queue lock.
    s->queue.pop_front();
    store.remove(sequence);
  }
}

}  // namespace

std::unique_ptr<RelayState> restore(const std::filesystem::path& fingerprint_dir, platform::Shell* shell,
                                    RelaySettings settings) {
  // The queue folder is read first, then uploads from an older queue.json are appended after it.
  auto queue = restore_queue(fingerprint_dir, UploadStore(fingerprint_dir / "queue"));
  auto saved = restore_saved(fingerprint_dir / "saved.json");
  return std::make_unique<RelayState>(fingerprint_dir, shell, std::move(queue), std::move(saved), std::move(settings));
}

void start_flusher_if_pending(RelayState& state) {
  auto& s = state.shared();
  bool pending;
  {
    std::lock_guard lock(s.queue_mutex);
    pending = !s.queue.empty();
  }
  bool upstream;
  {
    std::lock_guard lock(s.saved_mutex);
    upstream = s.saved.upstream.has_value();
  }
  // An upstream is needed too, because without one relay_forward never answers and the flusher
  // would only pause.
  if (pending && upstream) start_relay_flusher(state.share());
}

void start_relay_flusher(const std::shared_ptr<Shared>& s) {
  // exchange makes the check and the claim one step, so concurrent relay_start calls create at
  // most one thread.
  if (s->flusher_started.exchange(true)) return;
  try {
    s->flusher = std::thread(flusher_loop, s);
  } catch (const std::system_error&) {
    // Clearing the flag after a failed thread creation lets a later call try again.
    s->flusher_started = false;  // the next relay_start tries again
  }
}

// The file is written while queue_mutex is held, so the sequence number is taken and the file
// stored before any other upload can take the next number.
bool enqueue_upload(Shared& s, const Upload& upload) {
  UploadStore store(s.queue_dir());
  std::lock_guard lock(s.queue_mutex);
  // On a failed write, next_sequence is not advanced and the queue is untouched.
  if (!store.put(s.next_sequence, upload)) return false;
  s.queue.push_back(s.next_sequence++);
  s.queue_signal.notify_all();
  return true;
}

std::optional<UpstreamAnswer> relay_forward(Shared& s, const std::string& method, std::string_view path,
                                            const std::optional<std::string>& content_type, const std::string& body) {
  std::optional<std::string> upstream;
  {
    std::lock_guard lock(s.saved_mutex);
    upstream = s.saved.upstream;
  }
  // No stored upstream is treated like no answer, but it does not start an outage.
  if (!upstream) return std::nullopt;
  // A target the client would refuse or rewrite is this request's fault, not
  // the upstream's: answered locally, and the upstream's state is untouched.
  if (check_target(path) != TargetCheck::ok) return UpstreamAnswer{400, "Bad request", std::nullopt};

  http::Outgoing request;
  request.method = method;
  request.url = *upstream + std::string(path);
  // A stored content type that is no valid header value is not sent.
  if (content_type && valid_header_value(*content_type)) request.content_type = content_type;
  // GET requests go without a body, even if one is passed.
  if (method != "GET") request.body = body;
  http::ClientOptions options;
  options.connect_timeout = s.settings.connect_timeout;
  options.timeout = s.settings.exchange_timeout;
  // Teardown sets closing, which lets the exchange abort instead of running to its timeout.
  options.cancel = &s.closing;
  auto answer = http::exchange(request, options);

  // Any status from 100 to 499 counts as an answer and ends an outage; 500 and above, or no answer
  // at all, counts as a failure.
  if (answer && answer->status >= 100 && answer->status < 500) {
    // A body that was cut or is not valid UTF-8 is replaced by an empty text, while the status is
    // still passed on.
    std::string text = !answer->body_cut && http::is_utf8(answer->body) ? std::move(answer->body) : std::string();
    {
      std::lock_guard lock(s.down_mutex);
      s.upstream_down_since.reset();
    }
    std::optional<std::string> date;
    // An empty or invalid upstream Date is dropped, so the relay's own clock dates the answer.
    if (answer->date && !answer->date->empty() && valid_header_value(*answer->date)) date = std::move(answer->date);
    return UpstreamAnswer{static_cast<std::uint16_t>(answer->status), std::move(text), std::move(date)};
  }
  std::lock_guard lock(s.down_mutex);
  // An outage dates from its first failure; later failures do not move the instant, so the window
  // is not extended by them.
  if (!s.upstream_down_since) s.upstream_down_since = std::chrono::steady_clock::now();
  return std::nullopt;
}

std::optional<UpstreamAnswer> relay_try_upstream(Shared& s, std::string_view path) {
  {
    std::lock_guard lock(s.down_mutex);
    // With the default 20 s window, a failure at t = 0 makes a GET at 5 s answer locally with no
    // exchange, while a GET at 25 s tries the upstream again.
    if (s.upstream_down_since && std::chrono::steady_clock::now() - *s.upstream_down_since < s.settings.outage_window)
      return std::nullopt;
  }
  return relay_forward(s, "GET", path, std::nullopt, std::string());
}

void relay_request(Shared& s, http::Exchange& exchange) {
  const http::Request& req = exchange.request();
  std::string_view url = req.target;
  // Every answer carries a Date, which terminals set their clocks from: the
  // upstream's on a forwarded answer that has one, else this PC's.
  auto answer = [&](unsigned status, std::string body, std::optional<std::string> date = std::nullopt) {
    // The clock comes from the settings, so tests can fix the Date of the relay's own answers.
    std::string when = date ? std::move(*date) : http_date(s.settings.clock());
    exchange.respond(http::Response{status, "text/plain", std::move(body), {{"Date", std::move(when)}}});
  };
  // Decided on the target as the upstream would resolve it; a target that
  // passes is forwarded byte for byte.
  switch (check_target(url)) {
    case TargetCheck::outside: return answer(404, "Not found");
    case TargetCheck::unsendable: return answer(400, "Bad request");
    case TargetCheck::ok: break;
  }

  // An absent or empty SN parameter records no terminal, and later steps use the empty serial.
  auto sn_param = query_param(url, "SN");
  std::string sn = sn_param ? std::string(*sn_param) : std::string();
  if (!sn.empty()) {
    std::lock_guard lock(s.terminals_mutex);
    // Each request from a serial replaces its record, so the latest peer address and time are
    // kept.
    s.terminals[sn] = TerminalRecord{sn, req.peer_ip, now_ms()};
  }
  bool cdata = command_name(url) == "cdata";

  if (req.method == "POST") {
    const std::string* type = req.header("Content-Type");
    // OK only once the upload is on disk; otherwise the terminal keeps it
    // and sends it again later. Scans are reported once the upload is
    // taken, so a retried upload does not report them twice.
    if (!enqueue_upload(s, Upload{std::string(url), type ? std::optional<std::string>(*type) : std::nullopt, req.body}))
      return answer(503, "Service Unavailable");
    auto lines = body_lines(req.body);
    std::size_t kept = lines.size();
    // Scans are reported only for a cdata upload with table=ATTLOG that has at least one line.
    if (cdata && query_param(url, "table") == "ATTLOG" && kept > 0) emit_fingerprint_scans(s, sn, std::move(lines));
    // cdata uploads are answered with their line count, for example "OK: 3" for three body lines;
    // other POSTs get plain "OK".
    return answer(200, cdata ? "OK: " + std::to_string(kept) : std::string("OK"));
  }

  if (cdata) {
    // options=all marks the handshake request, whose answer is saved per terminal.
    bool handshake = query_param(url, "options") == "all";
    auto upstream = relay_try_upstream(s, url);
    if (upstream) {
      // Only a 200 handshake for a known serial is saved, and saved.json is rewritten only when
      // the text changed.
      if (handshake && upstream->status == 200 && !sn.empty()) {
        std::lock_guard lock(s.saved_mutex);
        auto it = s.saved.handshakes.find(sn);
        if (it == s.saved.handshakes.end() || it->second != upstream->body) {
          s.saved.handshakes[sn] = upstream->body;
          write_saved_json(s.saved_file(), s.saved);
        }
      }
      // The upstream's status, body and Date are passed on as they came, including 4xx answers.
      return answer(upstream->status, std::move(upstream->body), std::move(upstream->date));
    }
    // While the upstream is away, other cdata GETs are answered "OK".
    if (!handshake) return answer(200, "OK");
    std::string text;
    {
      std::lock_guard lock(s.saved_mutex);
      auto it = s.saved.handshakes.find(sn);
      // A terminal with no saved handshake gets default_handshake for its serial.
      text = it != s.saved.handshakes.end() ? it->second : default_handshake(sn);
    }
    return answer(200, std::move(text));
  }

  auto upstream = relay_try_upstream(s, url);
  if (upstream) return answer(upstream->status, std::move(upstream->body), std::move(upstream->date));
  // Any other GET that the upstream does not answer gets 200 "OK".
  answer(200, "OK");
}

// The upstream is saved and the flusher started before the listener is bound, so both stay in
// place even when the bind fails.
Result<json> start(RelayState& state, std::uint16_t port, std::string_view upstream) {
  auto& s = state.shared();
  std::string base(upstream);
  while (base.ends_with('/')) base.pop_back();
  {
    std::lock_guard lock(s.saved_mutex);
    // saved.json is written only when the stored base differs from the new one.
    if (!s.saved.upstream || *s.saved.upstream != base) {
      s.saved.upstream = base;
      write_saved_json(s.saved_file(), s.saved);
    }
  }
  start_relay_flusher(state.share());

  {
    std::lock_guard slot(s.listener_mutex);
    // A listener already on the asked port is kept running; any other port retires it first.
    if (!s.listener || s.listener->port != port) {
      retire_listener(s);
      // The handler holds a weak reference, so a server draining after teardown does not keep
      // Shared alive; a request arriving after that gets no handler call.
      std::weak_ptr<Shared> weak = state.share();
      auto server = http::Server::start("0.0.0.0", port, s.settings.limits, [weak](http::Exchange& exchange) {
        if (auto shared = weak.lock()) relay_request(*shared, exchange);
      });
      // The old listener has already been retired, so after this failure no listener runs.
      if (!server) return err("port " + std::to_string(port) + ": " + server.error());
      // The slot records the asked port, which stays 0 for "any"; bound_port reads the real one.
      s.listener = ListenerSlot{std::move(server).value(), port};
    }
  }
  return snapshot(state);
}

// Only the listener is retired; queue, upstream and flusher go on.
json stop(RelayState& state) {
  {
    std::lock_guard slot(state.shared().listener_mutex);
    retire_listener(state.shared());
  }
  return snapshot(state);
}

json snapshot(RelayState& state) {
  auto& s = state.shared();
  json terminals = json::array();
  {
    std::lock_guard lock(s.terminals_mutex);
    for (const auto& [sn, t] : s.terminals)
      terminals.push_back(json{{"serial_number", t.serial_number}, {"ip", t.ip}, {"last_seen", t.last_seen}});
  }
  bool running;
  json port = nullptr;
  {
    std::lock_guard lock(s.listener_mutex);
    running = s.listener.has_value();
    if (running) port = s.listener->port;
  }
  json addresses = json::array();
  for (auto& a : local_ipv4_addresses()) addresses.push_back(std::move(a));
  std::size_t waiting;
  bool reachable;
  {
    // The outage lock is taken inside the queue lock, the only place two of these locks are held
    // together.
    std::lock_guard lock(s.queue_mutex);
    waiting = s.queue.size();
    std::lock_guard down(s.down_mutex);
    reachable = !s.upstream_down_since.has_value();
  }
  return json{{"running", running},
              {"port", std::move(port)},
              {"addresses", std::move(addresses)},
              {"terminals", std::move(terminals)},
              {"waiting", waiting},
              {"server_reachable", reachable}};
}

// Asks the server rather than the slot, because the slot keeps 0 when the system chose the port.
std::optional<std::uint16_t> bound_port(RelayState& state) {
  std::lock_guard lock(state.shared().listener_mutex);
  if (!state.shared().listener) return std::nullopt;
  return state.shared().listener->server->port();
}

}  // namespace tarvo::relay

namespace tarvo {

// The port and upstream arguments are read before anything changes, so a missing argument leaves
// the relay as it was.
bridge::CommandResult relay_start(bridge::Args& args) {
  auto& state = args.relay();
  TRY(port, args.u16("port"));
  TRY(upstream, args.text("upstream"));
  return relay::start(state, port, upstream);
}

bridge::CommandResult relay_stop(bridge::Args& args) { return relay::stop(args.relay()); }

bridge::CommandResult relay_status(bridge::Args& args) { return relay::snapshot(args.relay()); }

}  // namespace tarvo
