// The connection-level defences both of the program's HTTP listeners (the
// gym-PC gateway and the LAN listener layer) put in front of their requests:
// reading a request head under its deadline and size cap, the framing
// checks, reading a body at a minimum rate under its cap, the bounds on
// connections and requests at once, and the plain error answers.
//
// The reader keeps no socket and no clock of its own: it reads through a
// Transport (the listener's socket, or bytes in memory) and is told the time
// by its caller, so its rules run the same on a socket and in a test that
// moves time by hand. What a listener does with a complete request (pass it
// to a PHP worker, call a handler) stays with the listener.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "http/framing.h"
#include "platform/net.h"

namespace tarvo::http {

using ListenerClock = std::chrono::steady_clock;

// Where the bytes of one connection come from and go to. Neither call
// waits: what is not there (or not taken) now is `would_block`.
class Transport {
 public:
  enum class Status { ok, would_block, ended, failed };
  struct Io {
    Status status = Status::ok;
    std::size_t bytes = 0;
  };
  virtual ~Transport() = default;
  // Up to `room` bytes into `into`; `ended` once the peer stopped sending.
  virtual Io read(char* into, std::size_t room) = 0;
  virtual Io write(const char* from, std::size_t size) = 0;
};

// A connected socket, as the listeners hold them.
class SocketTransport final : public Transport {
 public:
  explicit SocketTransport(platform::net::Handle fd) : fd_(fd) {}
  Io read(char* into, std::size_t room) override;
  Io write(const char* from, std::size_t size) override;

 private:
  platform::net::Handle fd_;
};

// How fast a body must arrive, and an answer be taken.
struct Pace {
  enum class Kind {
    // Byte n + 1 must have moved by `grace + n / rate` from the start.
    allowance,
    // At least `rate * grace` bytes in every window of length `grace`; a
    // window that got its share is followed by a new one.
    windows,
  };
  Kind kind = Kind::allowance;
  std::size_t rate = 1024;  // bytes per second
  std::chrono::milliseconds grace{2000};

  // The time `bytes` may take at this pace (allowance).
  ListenerClock::duration allowance(std::uint64_t bytes) const;
  // Bytes a window must move (windows).
  std::uint64_t window_share() const;
};

struct ReadRules {
  std::size_t max_head_bytes = 16 * 1024;
  std::uint64_t max_body_bytes = 1024 * 1024;
  // A request head must be whole within this time of its start: the
  // connection's arrival, or the first byte of a later request.
  std::chrono::milliseconds head_timeout{10000};
  // A kept-alive connection may wait this long for its next request.
  std::chrono::milliseconds idle_timeout{5000};
  // Whether the idle time covers the whole next head (true), or only the
  // wait for its first byte, the head then having its own head_timeout.
  bool idle_covers_head = false;
  // The whole request, head and body, from its start; none when zero.
  std::chrono::milliseconds request_timeout{0};
  Pace body_pace;
  // A head that missed its deadline after some bytes: answered 408 (true)
  // or closed without an answer.
  bool answer_late_head = true;
  // The status for a head over max_head_bytes (431, or 400 for a listener
  // that answers every malformed head alike).
  unsigned head_too_large_status = 431;
  // A body whose connection failed (reset, a network error): answered 400
  // (true) or closed without an answer. A body the client's end cuts short
  // is always answered 400.
  bool answer_failed_body = true;
};

// What the reader asks of its listener next.
struct Step {
  enum Kind {
    more,      // wait for the transport (or the deadline) and call again
    head,      // the head is complete: judge it, then read_body() or done
    complete,  // the whole request is read
    refuse,    // answer `status` and close
    gone,      // close without an answer
  };
  Kind kind = more;
  unsigned status = 0;
  // Refusals: the request was not read to its end, so the listener should
  // drop what the client still sends for a moment before closing, lest the
  // close reset the connection before the answer is read.
  bool unread = false;

  static Step refused(unsigned status, bool unread) { return Step{refuse, status, unread}; }
};

// Takes the pieces of a body as they arrive. A refusal ends the request
// (the listener's memory or spool is full: 503).
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual std::optional<unsigned> take(std::string_view piece, bool length_known) = 0;
};

// Reads requests off one connection, one at a time. Bytes read past the end
// of a request stay for the next one (pipelining), parsed afresh: a request
// is always delimited by its own head's framing.
class RequestReader {
 public:
  explicit RequestReader(const ReadRules& rules);

  // Starts the next request at `now`; `kept_alive` after an earlier request
  // on this connection.
  void begin(ListenerClock::time_point now, bool kept_alive);

  // Parses what the reader already holds, then reads what the transport
  // has now, until the head is complete, the request is, or nothing more
  // can be read at once. Past the head, body pieces go to `sink`.
  Step pump(Transport& transport, ListenerClock::time_point now, BodySink* sink = nullptr);

  // The time by which pump must make progress; past it, expire() says how
  // the request ends.
  ListenerClock::time_point deadline() const { return deadline_; }
  // The bound on the whole request (max() when the rules set none).
  ListenerClock::time_point request_deadline() const { return request_deadline_; }
  Step expire(ListenerClock::time_point now);

  // After Step::head: the head, whether it already holds the whole request
  // (no body), and the checks the listener makes on it.
  const boost::beast::http::request_header<>& head() const { return parser_->get(); }
  boost::beast::http::request_header<>& head() { return parser_->get(); }
  bool is_done() const { return parser_->is_done(); }
  bool keep_alive() const { return parser_->keep_alive(); }
  std::optional<std::uint64_t> content_length() const {
    auto length = parser_->content_length();
    return length ? std::optional<std::uint64_t>(*length) : std::nullopt;
  }
  // A body announced over the cap (413), a badly framed head (400).
  std::optional<Step> judge_head() const;
  bool wants_continue() const;

  // Starts reading the body at `now` (after a 100 Continue, when one was
  // asked for); a length over the cap is refused here.
  Step read_body(ListenerClock::time_point now);

  // Whether any byte of the current request has arrived.
  bool got_some() const { return got_some_; }
  // Bytes held for the next request.
  std::size_t held() const { return buffer_.size(); }
  std::uint64_t body_received() const { return body_received_; }

 private:
  enum class Phase { idle, head, head_done, body, done, ended };
  Step advance(ListenerClock::time_point now, BodySink* sink);
  Step parse_error(const boost::system::error_code& ec) const;
  void start_head(ListenerClock::time_point now);
  void set_body_deadline(ListenerClock::time_point now);

  const ReadRules& rules_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> parser_;
  boost::beast::flat_buffer buffer_;
  std::unique_ptr<char[]> piece_;  // while a body is read
  Phase phase_ = Phase::idle;
  bool got_some_ = false;
  bool peer_ended_ = false;
  ListenerClock::time_point deadline_{};
  ListenerClock::time_point request_deadline_ = ListenerClock::time_point::max();
  ListenerClock::time_point body_start_{};
  ListenerClock::time_point window_end_{};
  std::uint64_t window_got_ = 0;
  std::uint64_t body_received_ = 0;
};

// The bounds on one listener's connections: open at once, per client
// address, requests being served at once, and body bytes being read or held
// at once. Past a bound the listener answers 503 at once.
class ListenerBounds {
 public:
  struct Limits {
    std::size_t open = 512;
    std::size_t per_address = 16;  // no bound when zero
    std::size_t serving = 64;
    std::uint64_t body_bytes = 64ull * 1024 * 1024;
  };
  explicit ListenerBounds(Limits limits) : limits_(limits) {}

  // One connection from `address` arrives; false: refuse it.
  bool admit(const std::string& address);
  // It stops counting against its address (its last answer is on its way),
  // then against the open bound.
  void release_address(const std::string& address);
  void close_connection();
  // One request starts being served; false: refuse it.
  bool start_serving();
  void stop_serving();
  // Raises a request's charge of body bytes from `charged` to `total`;
  // false (nothing charged) when the bound would be passed.
  bool charge(std::uint64_t& charged, std::uint64_t total);
  void discharge(std::uint64_t& charged);

  std::size_t open() const;

 private:
  Limits limits_;
  mutable std::mutex mutex_;
  std::size_t open_ = 0, serving_ = 0;
  std::uint64_t body_bytes_ = 0;
  std::unordered_map<std::string, std::size_t> per_address_;
};

// The reason phrase of the statuses the listeners answer themselves.
std::string_view reason_phrase(unsigned status);

// A whole answer that closes its connection.
std::string closing_answer(unsigned status, std::string_view content_type, std::string_view body,
                           std::string_view extra_headers = {});

}  // namespace tarvo::http
