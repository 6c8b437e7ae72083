// Peers for the panel code: an in-memory link, a clock that tests move by
// hand, a C3 panel on 127.0.0.1 that speaks the protocol (answering the
// connects with frames captured from real panels), and an application whose
// panel commands use a private set of panels with short pauses.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "c3/c3.h"
#include "c3/frame.h"
#include "c3/link.h"
#include "c3/memory_link.h"
#include "platform/net.h"
#include "support/fakes.h"
#include "support/net.h"

namespace tarvo::c3::testing {

using namespace std::chrono_literals;
namespace net = tarvo::platform::net;

// Reads two hex digits per byte. An odd trailing digit is ignored, and a pair starting with a
// non-hex character throws from std::stoi.
inline Bytes hex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// Copies characters byte for byte with no encoding step, so tests can write raw bytes such as
// "\xFF" inside a string.
inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Frames captured from real panels.
namespace captured {
// Command 118 with the password "banana123", and the panel's acceptance
// giving session 0x2014.
inline const Bytes kSessionConnect = hex("aa01760d00fefefefe62616e616e61313233961955");
inline const Bytes kSessionAccepted = hex("aa01c804001420fefe4c5e55");
// A panel without sessions refusing command 118 (unknown command), then
// accepting command 1.
inline const Bytes kSessionRefused = hex("aa01c90100f313d955");
inline const Bytes kAccepted = hex("aa00c8000081fe55");
inline constexpr std::uint16_t kSessionId = 0x2014;
}  // namespace captured

// A reply frame as panels send it.
inline Bytes panel_reply(std::uint8_t code, const Bytes& payload) {
  // Frame layout: start byte, 0x01, reply code, payload length as two little-endian bytes, the
  // payload, a little-endian CRC16, then the end byte. The header and payload are sized up front
  // and the trailer is appended.
  Bytes frame(5 + payload.size());
  frame[0] = kStartByte;
  frame[1] = 0x01;
  frame[2] = code;
  frame[3] = static_cast<std::uint8_t>(payload.size());
  frame[4] = static_cast<std::uint8_t>(payload.size() >> 8);
  std::copy(payload.begin(), payload.end(), frame.begin() + 5);
  // The CRC covers bytes 1 to 4 plus the payload but not the start byte. serve() checks incoming
  // requests over the same span.
  std::uint16_t crc = crc16(std::span(frame).subspan(1));
  frame.push_back(static_cast<std::uint8_t>(crc));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(kEndByte);
  return frame;
}

// Waits up to `limit` for `done` to hold.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  // Polls `done` every 2 ms against the real steady clock, not the fake one. It returns false only
  // after the limit has passed with `done` still false.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Wall time and monotonic time are separate counters, so a test can advance one without the other,
// as the six-hour clock test does. They are atomic because other threads may read them while the
// test writes them.
class FakeClock : public Clock {
 public:
  std::atomic<std::int64_t> now{1714551300};  // 2024-05-01 08:15:00 UTC
  std::atomic<std::int64_t> ticks{0};         // monotonic, in seconds
  std::int64_t unix_seconds() override { return now.load(); }
  // The time point counts ticks as seconds from the steady clock's epoch, so it stays put unless
  // the test moves it.
  std::chrono::steady_clock::time_point monotonic() override {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(ticks.load()));
  }
};

// Short pauses and time-outs for tests.
inline Timing quick_timing(std::chrono::milliseconds io = 1000ms) {
  Timing t;
  t.io_timeout = io;
  t.close_timeout = 100ms;
  t.poll_pause = 10ms;
  t.retry_pause = 40ms;
  return t;
}

// One request as the fake decoded it. Connections are numbered from 1 in accept order. The header
// is filled only for the session connect and for requests after session mode began, and `data`
// excludes those four header bytes.
struct PanelRequest {
  int connection = 0;
  std::uint8_t command = 0;
  std::optional<SessionHeader> header;
  Bytes data;
  std::string text() const { return std::string(data.begin(), data.end()); }
};

// What the panel does with one request.
struct PanelAnswer {
  // `reply` frames a code and payload; `raw` sends bytes exactly as given, unframed; `silence`
  // sends nothing and keeps reading; `hang_up` closes the connection.
  enum class Kind { reply, raw, silence, hang_up } kind = Kind::reply;
  std::uint8_t code = 200;
  Bytes payload;  // in session mode the fake puts the header's echo before it
  static PanelAnswer ok(Bytes payload = {}) { return {Kind::reply, 200, std::move(payload)}; }
  // The reason is the single payload byte of a kErrorReply reply. The open tests show it in errors
  // such as "refused to connect (7)".
  static PanelAnswer refuse(std::uint8_t reason) { return {Kind::reply, kErrorReply, {reason}}; }
  // Sent verbatim, so this can be a captured panel frame or bytes that aren't a frame at all.
  static PanelAnswer raw(Bytes frame) { return {Kind::raw, 0, std::move(frame)}; }
  static PanelAnswer silence() { return {Kind::silence, 0, {}}; }
  static PanelAnswer hang_up() { return {Kind::hang_up, 0, {}}; }
};

// A C3 panel on 127.0.0.1. By default it accepts a session (or, with
// `sessions` false, refuses one and accepts the session-less connect) when
// the password matches, answers parameters, clock and door commands, and
// reads out the queued real-time log payloads (empty ones when none are
// left). `hook` may replace any answer. Requests of a held command wait for
// release() before they are answered; meanwhile the fake notes whether
// anything else arrived on that connection.
class FakePanel {
 public:
  using Hook = std::function<std::optional<PanelAnswer>(const PanelRequest&)>;

  // Listens on port 0 of the loopback address so the system picks a free port, then reads it back
  // through local_address. Failure throws, since no test can proceed without the port. The
  // acceptor starts last, after port_ is set.
  explicit FakePanel(std::string password = "", bool sessions = true)
      : password_(std::move(password)), sessions_(sessions) {
    auto listening = net::listen(net::loopback(0), {.backlog = 16, .reuse_address = false});
    if (!listening.ok()) throw std::runtime_error("FakePanel: cannot listen: " + listening.error());
    listen_ = std::move(*listening);
    auto address = net::local_address(listen_.handle());
    if (!address.ok()) throw std::runtime_error("FakePanel: " + address.error());
    port_ = address->port();
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // Sets stop_ and shuts down every open connection under the lock, so serving threads blocked in
  // recv return. notify_all wakes any thread waiting on a held command. The acceptor is joined
  // before the serving threads, so threads_ no longer grows while they are joined.
  ~FakePanel() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      for (net::Handle h : open_) net::shutdown(h, net::Shutdown::both);
    }
    changed_.notify_all();
    acceptor_.join();
    for (auto& t : threads_) t.join();
  }

  std::uint16_t port() const { return port_; }

  void set_parameters(std::string reply) {
    with_lock([&] { parameters_ = std::move(reply); });
  }
  void set_hook(Hook hook) {
    with_lock([&] { hook_ = std::move(hook); });
  }
  void queue_log(Bytes payload) {
    with_lock([&] { logs_.push_back(std::move(payload)); });
  }
  void queue_text(std::string text) {
    with_lock([&] { texts_.push_back(bytes_of(text)); });
  }
  // Payloads not yet read out, binary and text together.
  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return logs_.size() + texts_.size();
  }

  // Only one command can be held at a time; a later hold replaces an earlier one.
  void hold(std::uint8_t command) {
    with_lock([&] { held_ = command; });
  }
  // Clears the hold under the lock and then wakes the waiters, each of which re-checks held_
  // against its own command.
  void release() {
    with_lock([&] { held_.reset(); });
    changed_.notify_all();
  }
  // Requests currently blocked on the held command; a test can poll this with eventually() before
  // acting.
  int waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

  // A copy taken under the lock, so callers can read it while serving threads keep appending.
  std::vector<PanelRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The command codes received, in order ("118 4 3 11 ...").
  std::string commands() const {
    std::string out;
    for (const auto& r : requests()) out += (out.empty() ? "" : " ") + std::to_string(r.command);
    return out;
  }
  std::vector<PanelRequest> requests_of(std::uint8_t command) const {
    std::vector<PanelRequest> out;
    for (auto& r : requests())
      if (r.command == command) out.push_back(r);
    return out;
  }
  // connections counts accepted sockets. bad_frames counts connections dropped over a malformed
  // request. interleaved tells whether any byte arrived on a connection while its request was
  // held.
  int connections() const { return connections_.load(); }
  int bad_frames() const { return bad_frames_.load(); }
  bool interleaved() const { return interleaved_.load(); }

 private:
  template <class F>
  void with_lock(F f) {
    std::lock_guard lock(mutex_);
    f();
  }

  // Checks stop_ every round and waits at most 10 ms at a time for a connection, so the
  // destructor's join returns soon after stop_ is set.
  void accept_loop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      auto ready = net::wait_readable(listen_.handle(), 10ms);
      if (!ready.ok() || !*ready) continue;
      auto accepted = net::accept(listen_);
      if (!accepted.ok()) continue;
      int number = ++connections_;
      std::lock_guard lock(mutex_);
      net::Handle fd = accepted->handle();
      open_.push_back(fd);
      // The socket moves into a shared_ptr owned by the serving thread's lambda. When serve()
      // returns, the handle leaves open_ under the lock before the socket is reset, so the
      // destructor never shuts down a closed handle.
      threads_.emplace_back([this, connection = std::make_shared<net::Socket>(std::move(*accepted)), number] {
        Stream stream{connection->handle(), {}};
        serve(stream, number);
        std::lock_guard lock(mutex_);
        std::erase(open_, connection->handle());
        connection->reset();
      });
    }
  }

  // One accepted connection, with the bytes taken early by the check for
  // requests that arrived while a command was held.
  struct Stream {
    net::Handle fd;
    Bytes early;
  };

  // Serves bytes held in `early` first, then reads the socket. Returns false on an error or when
  // the peer closes (0 bytes), which ends that connection's serving.
  static bool read_exact(Stream& s, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      if (!s.early.empty()) {
        std::size_t take = std::min(n, s.early.size());
        std::copy_n(s.early.begin(), take, out);
        s.early.erase(s.early.begin(), s.early.begin() + static_cast<std::ptrdiff_t>(take));
        out += take, n -= take;
        continue;
      }
      auto r = net::recv(s.fd, out, n);
      if (r.failed() && net::would_block(r.error)) {
        // A wait-free read may have left the socket non-blocking.
        (void)net::wait_readable(s.fd, 50ms);
        continue;
      }
      if (r.failed() || r.bytes == 0) return false;
      out += r.bytes, n -= r.bytes;
    }
    return true;
  }

  // Handles requests one at a time until the peer closes, a frame is malformed or a hang_up answer
  // comes. session_mode starts false on every connection.
  void serve(Stream& peer, int connection) {
    bool session_mode = false;
    for (;;) {
      std::uint8_t head[5];
      if (!read_exact(peer, head, 5)) return;
      // The rest of the frame is the little-endian payload length from bytes 3 and 4, plus two CRC
      // bytes and the end byte. For example, a 13-byte payload needs 16 more bytes.
      Bytes rest((head[3] | (head[4] << 8)) + 3);
      if (head[0] != kStartByte || head[1] != 1 || !read_exact(peer, rest.data(), rest.size()))
        return void(++bad_frames_);
      // The CRC span is the four header bytes after the start byte plus the payload, the same span
      // panel_reply uses.
      Bytes covered(head + 1, head + 5);
      covered.insert(covered.end(), rest.begin(), rest.end() - 3);
      std::uint16_t crc = crc16(covered);
      if (rest.back() != kEndByte || rest[rest.size() - 3] != (crc & 0xFF) || rest[rest.size() - 2] != (crc >> 8))
        return void(++bad_frames_);

      PanelRequest request{connection, head[2], std::nullopt, Bytes(rest.begin(), rest.end() - 3)};
      // For the session connect and every request after session mode began, the first four data
      // bytes are the session id and the sequence, each little-endian. Fewer than four bytes
      // counts as a bad frame.
      if (session_mode || request.command == command::kConnectSession) {
        if (request.data.size() < 4) return void(++bad_frames_);
        request.header = SessionHeader{static_cast<std::uint16_t>(request.data[0] | (request.data[1] << 8)),
                                       static_cast<std::uint16_t>(request.data[2] | (request.data[3] << 8))};
        request.data.erase(request.data.begin(), request.data.begin() + 4);
      }

      std::optional<PanelAnswer> answer;
      {
        std::unique_lock lock(mutex_);
        // Recorded before any hold, so requests() shows a held request while it waits.
        requests_.push_back(request);
        if (held_ == request.command) {
          ++waiting_;
          // The wait releases mutex_ while blocked, so tests can call release(), waiting() and the
          // other locking members meanwhile.
          changed_.wait(lock, [&] { return stop_ || held_ != request.command; });
          --waiting_;
          std::uint8_t probe;
          // After the release, a wait-free one-byte read checks whether the client sent more
          // before getting its answer. That byte is consumed from the socket, so it is kept in
          // `early` for the next read_exact.
          auto early = net::recv(peer.fd, &probe, 1, true);
          if (!early.failed() && early.bytes > 0) {
            interleaved_ = true;
            peer.early.push_back(probe);
          }
        }
        if (stop_) return;
        // The hook runs while mutex_ is held, so it must not call the fake's locking members.
        if (hook_) answer = hook_(request);
        if (!answer) answer = default_answer(request);
      }
      // Session mode turns on only when the session connect is answered with exactly the captured
      // acceptance frame. Any other answer from a hook leaves later requests parsed without a
      // header.
      if (request.command == command::kConnectSession && answer->kind == PanelAnswer::Kind::raw &&
          answer->payload == captured::kSessionAccepted)
        session_mode = true;

      switch (answer->kind) {
        case PanelAnswer::Kind::hang_up: return;
        case PanelAnswer::Kind::silence: continue;
        case PanelAnswer::Kind::raw: send(peer, answer->payload); continue;
        case PanelAnswer::Kind::reply: {
          Bytes payload;
          if (request.header) {
            // In session mode the reply payload starts with the request's session id and sequence
            // echoed back, little-endian, before the answer's own bytes.
            for (std::uint16_t v : {request.header->session_id, request.header->sequence}) {
              payload.push_back(static_cast<std::uint8_t>(v));
              payload.push_back(static_cast<std::uint8_t>(v >> 8));
            }
          }
          payload.insert(payload.end(), answer->payload.begin(), answer->payload.end());
          send(peer, panel_reply(answer->code, payload));
          continue;
        }
      }
    }
  }

  // Passwords are compared exactly. Without sessions the session connect always gets the captured
  // refusal, whatever the password. A wrong password is refused with reason 0xF2, and any command
  // not listed is refused with 0xF3.
  PanelAnswer default_answer(const PanelRequest& request) {
    switch (request.command) {
      case command::kConnectSession:
        if (!sessions_) return PanelAnswer::raw(captured::kSessionRefused);
        if (request.text() != password_) return PanelAnswer::refuse(0xF2);
        return PanelAnswer::raw(captured::kSessionAccepted);
      case command::kConnect:
        if (request.text() != password_) return PanelAnswer::refuse(0xF2);
        return PanelAnswer::raw(captured::kAccepted);
      case command::kGetParameters: return PanelAnswer::ok(bytes_of(parameters_));
      case command::kSetParameters:
      case command::kControl:
      case command::kDisconnect: return PanelAnswer::ok();
      case command::kRealTimeLog: return PanelAnswer::ok(next(logs_));
      case command::kRealTimeLogText: return PanelAnswer::ok(next(texts_));
      default: return PanelAnswer::refuse(0xF3);
    }
  }

  // Hands out the front payload, or an empty one when the queue is empty.
  static Bytes next(std::deque<Bytes>& queue) {
    if (queue.empty()) return {};
    Bytes out = std::move(queue.front());
    queue.pop_front();
    return out;
  }

  // Waits up to 50 ms and retries whenever the socket would block. Any other error ends the send
  // quietly, and the unsent rest is dropped.
  static void send(const Stream& s, const Bytes& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      auto r = net::send(s.fd, bytes.data() + sent, bytes.size() - sent);
      if (r.failed() && net::would_block(r.error)) {
        (void)net::wait_writable(s.fd, 50ms);
        continue;
      }
      if (r.failed()) return;
      sent += r.bytes;
    }
  }

  const std::string password_;
  const bool sessions_;
  net::Socket listen_;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  // Updated by the acceptor and serving threads without mutex_, and read by the test thread.
  std::atomic<int> connections_{0};
  std::atomic<int> bad_frames_{0};
  std::atomic<bool> interleaved_{false};

  // Guards the members below it; it is mutable so const accessors can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<net::Handle> open_;
  std::vector<std::thread> threads_;
  std::vector<PanelRequest> requests_;
  // The default reply to a parameter read, which gives an opened session the serial AB12CD34.
  std::string parameters_ = "~SerialNumber=AB12CD34";
  Hook hook_;
  std::deque<Bytes> logs_, texts_;
  std::optional<std::uint8_t> held_;
  int waiting_ = 0;
};

using tarvo::testing::closed_port;

// One panel's settings as an entry of c3_watch's "panels" list.
inline json panel_json(std::uint16_t port, std::string password = "", std::string host = "127.0.0.1") {
  return {{"host", std::move(host)}, {"port", port}, {"password", std::move(password)}};
}

inline json c3_gate(std::uint16_t port, std::uint8_t door = 1, std::string password = "") {
  return {{"kind", "c3"}, {"host", "127.0.0.1"}, {"port", port}, {"password", std::move(password)}, {"door", door}};
}

// An application whose panel commands and gate openings use private panels
// with a fake clock and short pauses.
struct PanelApp : tarvo::testing::TestApp {
  FakeClock clock;
  Panels* panels = nullptr;

  // Panels is registered with the app so its commands and gate openings use this clock and timing.
  // `panels` points into the app and is valid only while the app lives.
  explicit PanelApp(Timing timing = quick_timing()) { panels = &app->manage(std::make_unique<Panels>(clock, timing)); }
  // The watchers use the clock: stop them first.
  ~PanelApp() { app.reset(); }

  // Sends c3_watch with the panel list and the UTC offset in minutes, and dereferences the answer,
  // so the call must have produced one.
  tarvo::testing::Answer watch(const json& panels_list, std::int32_t offset = 0) {
    return *call("c3_watch", {{"panels", panels_list}, {"utcOffsetMinutes", offset}});
  }
  tarvo::testing::Answer open(const json& gate, std::uint32_t pulse_ms = 100) {
    return *call("gate_open", {{"driver", gate}, {"pulseMs", pulse_ms}});
  }
  // Copies, under the shell's mutex, only events with the given name that were sent to every
  // target ("*").
  std::vector<json> events(std::string_view name) {
    std::lock_guard lock(shell.mutex);
    std::vector<json> out;
    for (const auto& e : shell.events)
      if (e.event == name && e.target == "*") out.push_back(e.payload);
    return out;
  }
  std::size_t count(std::string_view name) { return events(name).size(); }
  // Returns null JSON when no status carries the key.
  json status_of(const std::string& key) {
    for (const auto& s : panels->statuses())
      if (s["panel"] == key) return s;
    return nullptr;
  }
};

inline std::string key_of(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace tarvo::c3::testing
