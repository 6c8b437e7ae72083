/*
 * Implements the request reader's phases, the shared connection bounds and the plain closing
 * answers. A listener calls begin for each request, then pump whenever its transport may have
 * bytes. pump alternates advance, which parses what the flat buffer holds, with transport reads.
 * The phase moves from idle or head to head_done, where the listener judges the head and calls
 * read_body, then through body to done. Each phase sets deadline_, and expire turns a passed
 * deadline into that phase's Step. ListenerBounds keeps all its counters under one mutex.
 */
#include "http/listener_core.h"

#include <algorithm>
#include <limits>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

namespace tarvo::http {

namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {

constexpr std::size_t kPiece = 16 * 1024;       // bytes read from the transport at once
// The flat buffer's maximum is max_head_bytes plus this, so a head at its cap still fits, and a
// chunk line that fills the whole buffer without ending is refused.
constexpr std::size_t kChunkSlack = 64 * 1024;  // room past the head cap for chunk lines

}  // namespace

// A rate of zero counts as 1 byte per second. The time is computed in long double and capped at
// one day, so huge counts cannot overflow. For example, 10240 bytes at 1024 B/s with 2000 ms grace
// give 12000 ms.
ListenerClock::duration Pace::allowance(std::uint64_t bytes) const {
  auto per_second = std::max<std::size_t>(rate, 1);
  auto ms = static_cast<long double>(bytes) * 1000.0L / static_cast<long double>(per_second);
  auto capped = std::min<long double>(ms, 24.0L * 3600 * 1000);
  return grace + std::chrono::milliseconds(static_cast<std::int64_t>(capped));
}

// Grace is in milliseconds, hence the division by 1000: the defaults of 1024 B/s and 2000 ms give
// 2048 bytes. The share is at least 1, so a window always needs some progress.
std::uint64_t Pace::window_share() const {
  return std::max<std::uint64_t>(1,
                                 static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(grace.count()) / 1000);
}

// ---- reading a request ----

RequestReader::RequestReader(const ReadRules& rules) : rules_(rules), buffer_(rules.max_head_bytes + kChunkSlack) {}

// Per-request state is reset, but buffer_ is kept, so pipelined bytes left from the last request
// already count as a start (got_some_).
void RequestReader::begin(ListenerClock::time_point now, bool kept_alive) {
  // Beast's parser parses a single message, so each request gets a new one.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(rules_.max_head_bytes, UINT32_MAX)));
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());  // judged once the head is known
  piece_.reset();
  got_some_ = buffer_.size() > 0;
  body_received_ = 0;
  window_got_ = 0;
  request_deadline_ = ListenerClock::time_point::max();
  if (!kept_alive) return start_head(now);
  if (rules_.idle_covers_head) {
    // The next head, whole, within the idle time.
    start_head(now);
    deadline_ = std::min(now + rules_.idle_timeout, request_deadline_);
    return;
  }
  // Bytes already held mean the next request has begun, so there is no idle wait.
  if (got_some_) return start_head(now);
  phase_ = Phase::idle;
  deadline_ = now + rules_.idle_timeout;
}

// request_deadline_ is set only here, so request_timeout counts from the head's start; after an
// idle wait that is the first byte, since pump calls this then.
void RequestReader::start_head(ListenerClock::time_point now) {
  phase_ = Phase::head;
  if (rules_.request_timeout.count() > 0) request_deadline_ = now + rules_.request_timeout;
  deadline_ = std::min(now + rules_.head_timeout, request_deadline_);
}

// Only header_limit takes the configurable status (431 by default); any other Beast error is 400,
// and every refusal here marks the request unread.
Step RequestReader::parse_error(const error_code& ec) const {
  if (ec == bhttp::error::header_limit) return Step::refused(rules_.head_too_large_status, true);
  if (ec == bhttp::error::body_limit) return Step::refused(413, true);
  return Step::refused(400, true);
}

std::optional<Step> RequestReader::judge_head() const {
  if (auto length = parser_->content_length(); length && *length > rules_.max_body_bytes)
    return Step::refused(413, true);
  if (!well_framed(parser_->get())) return Step::refused(400, true);
  return std::nullopt;
}

// Expect counts only on HTTP/1.1 or later and must equal "100-continue" as a whole value, so a
// list of expectations does not match.
bool RequestReader::wants_continue() const {
  const auto& head = parser_->get();
  auto expect = head.find(bhttp::field::expect);
  return head.version() >= 11 && expect != head.end() &&
         iequals(std::string_view(expect->value().data(), expect->value().size()), "100-continue");
}

// Repeats judge_head's length check. The real body limit then replaces begin's unbounded one, so a
// chunked body past the cap fails in Beast as body_limit, which parse_error answers with 413.
Step RequestReader::read_body(ListenerClock::time_point now) {
  if (auto length = parser_->content_length(); length && *length > rules_.max_body_bytes)
    return Step::refused(413, true);
  parser_->body_limit(rules_.max_body_bytes);
  piece_.reset(new char[kPiece]);
  phase_ = Phase::body;
  body_start_ = now;
  // Under the windows pace, the first window ends one grace after the body starts.
  window_end_ = now + rules_.body_pace.grace;
  set_body_deadline(now);
  return Step{};
}

// Allowance: 4096 bytes received at 1024 B/s with 2 s grace move the deadline to body start plus 6
// s. Windows: the current window's end. Neither ever passes the request deadline.
void RequestReader::set_body_deadline(ListenerClock::time_point now) {
  (void)now;
  if (rules_.body_pace.kind == Pace::Kind::allowance)
    deadline_ = std::min(request_deadline_, body_start_ + rules_.body_pace.allowance(body_received_));
  else deadline_ = std::min(request_deadline_, window_end_);
}

Step RequestReader::expire(ListenerClock::time_point now) {
  if (now < deadline_) return Step{};
  switch (phase_) {
    case Phase::idle: return Step{Step::gone};
    case Phase::head:
      // A head that never got a byte closes silently; a head with bytes is answered 408 only if
      // the rules ask for it.
      if (got_some_ && rules_.answer_late_head) return Step::refused(408, true);
      return Step{Step::gone};
    case Phase::body: return Step::refused(400, true);  // below the minimum rate
    // head_done, done and ended have no deadline of their own, so they ask to continue.
    default: return Step{};
  }
}

// Parses only bytes already in buffer_ and never reads the transport. In the body phase, each put
// writes at most kPiece bytes into piece_. Those bytes are counted, handed to the sink and paced,
// looping until the buffer is empty or Beast stops.
Step RequestReader::advance(ListenerClock::time_point now, BodySink* sink) {
  auto& parser = *parser_;
  if (phase_ == Phase::head) {
    if (buffer_.size() == 0) return Step{};
    error_code ec;
    // Beast may consume less than it is given; the rest stays buffered for the next call.
    std::size_t used = parser.put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == bhttp::error::need_more) {
      // Beast waits for more while the head fits its cap; the buffer's own
      // bound only matters for a cap near its size.
      if (buffer_.size() >= buffer_.max_size()) return parse_error(bhttp::error::header_limit);
      return Step{};
    }
    if (ec) return parse_error(ec);
    if (!parser.is_header_done()) return Step{};
    phase_ = Phase::head_done;
    return Step{Step::head};
  }
  if (phase_ != Phase::body) return Step{};
  for (;;) {
    if (parser.is_done()) {
      phase_ = Phase::done;
      piece_.reset();
      // Beast merges a chunked body's trailer fields into the head: a
      // trailer must not add the framing fields the head was judged by.
      if (!well_framed(parser.get())) return Step::refused(400, false);
      return Step{Step::complete};
    }
    if (buffer_.size() == 0) return Step{};
    // buffer_body writes into data and lowers size by what it wrote, so n below is the bytes
    // produced this round.
    parser.get().body().data = piece_.get();
    parser.get().body().size = kPiece;
    error_code ec;
    std::size_t used = parser.put(buffer_.data(), ec);
    buffer_.consume(used);
    // need_buffer only means piece_ is full; the loop hands it on and resets the piece.
    if (ec == bhttp::error::need_buffer) ec = {};
    const std::size_t n = kPiece - parser.get().body().size;
    if (ec == bhttp::error::need_more) {
      if (buffer_.size() >= buffer_.max_size()) return Step::refused(400, true);  // a chunk line without end
      ec = {};
      if (n == 0) return Step{};
    }
    if (ec) return parse_error(ec);
    if (n > 0) {
      body_received_ += n;
      if (sink) {
        // The sink learns whether a Content-Length framed the body, so it can tell a counted
        // length from a growing chunked body.
        if (auto refused = sink->take(std::string_view(piece_.get(), n), parser.content_length().has_value()))
          return Step::refused(*refused, true);
      }
      if (rules_.body_pace.kind == Pace::Kind::windows) {
        window_got_ += n;
        // With the defaults, once 2048 bytes have arrived in a window, a new 2 s window starts
        // from now.
        if (window_got_ >= rules_.body_pace.window_share()) {
          window_end_ = now + rules_.body_pace.grace;
          window_got_ = 0;
        }
      }
      set_body_deadline(now);
    } else if (used == 0 && !parser.is_done()) {
      return Step{};
    }
  }
}

// Parses before reading, so held pipelined bytes are used first. It returns at head_done and done
// even with bytes still buffered, and those stay for the next phase or request.
Step RequestReader::pump(Transport& transport, ListenerClock::time_point now, BodySink* sink) {
  for (;;) {
    Step step = advance(now, sink);
    if (step.kind != Step::more || phase_ == Phase::head_done || phase_ == Phase::done) return step;
    if (peer_ended_) {
      // Nothing more will come.
      if (phase_ == Phase::idle || (phase_ == Phase::head && !got_some_)) return Step{Step::gone};
      if (phase_ == Phase::head) return Step::refused(400, false);  // a head cut short
      return Step::refused(400, false);                             // a body cut short
    }
    // Reads at most kPiece and never past the buffer's maximum; a full buffer that advance could
    // not shrink is refused.
    std::size_t room = std::min(kPiece, buffer_.max_size() - buffer_.size());
    if (room == 0) return Step::refused(400, true);
    auto space = buffer_.prepare(room);
    Transport::Io io = transport.read(static_cast<char*>(space.data()), room);
    switch (io.status) {
      case Transport::Status::ok:
        // A successful read of zero bytes is treated like would_block.
        if (io.bytes == 0) return Step{};
        buffer_.commit(std::min(io.bytes, room));
        // The first byte after an idle wait starts the head's clock.
        if (phase_ == Phase::idle) start_head(now);
        got_some_ = true;
        continue;
      case Transport::Status::would_block: return Step{};
      case Transport::Status::ended: peer_ended_ = true; continue;
      case Transport::Status::failed:
        if (phase_ == Phase::body && rules_.answer_failed_body) return Step::refused(400, true);
        return Step{Step::gone};
    }
  }
}

// ---- bounds ----

bool ListenerBounds::admit(const std::string& address) {
  std::lock_guard lock(mutex_);
  // The open bound is checked first, so a connection refused there adds no address entry.
  if (open_ >= limits_.open) return false;
  if (limits_.per_address > 0) {
    auto& mine = per_address_[address];
    if (mine >= limits_.per_address) {
      if (mine == 0) per_address_.erase(address);
      return false;
    }
    ++mine;
  }
  ++open_;
  return true;
}

void ListenerBounds::release_address(const std::string& address) {
  if (limits_.per_address == 0) return;
  std::lock_guard lock(mutex_);
  // An entry is erased when its count reaches zero, so the map holds only addresses that still
  // count.
  if (auto it = per_address_.find(address); it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

void ListenerBounds::close_connection() {
  std::lock_guard lock(mutex_);
  // The count never goes below zero, so an extra call leaves it at zero.
  if (open_ > 0) --open_;
}

bool ListenerBounds::start_serving() {
  std::lock_guard lock(mutex_);
  if (serving_ >= limits_.serving) return false;
  ++serving_;
  return true;
}

void ListenerBounds::stop_serving() {
  std::lock_guard lock(mutex_);
  if (serving_ > 0) --serving_;
}

// Only the increase is charged: with charged 100 and total 300, 200 more are counted. A total not
// above charged succeeds without locking. On refusal, charged keeps its old value.
bool ListenerBounds::charge(std::uint64_t& charged, std::uint64_t total) {
  if (total <= charged) return true;
  std::lock_guard lock(mutex_);
  std::uint64_t more = total - charged;
  if (body_bytes_ + more > limits_.body_bytes) return false;
  body_bytes_ += more;
  charged = total;
  return true;
}

void ListenerBounds::discharge(std::uint64_t& charged) {
  std::lock_guard lock(mutex_);
  // Subtracts at most what the shared count holds, then zeroes the request's charge, so a second
  // discharge does nothing.
  body_bytes_ -= std::min(body_bytes_, charged);
  charged = 0;
}

std::size_t ListenerBounds::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

// ---- answers ----

std::string_view reason_phrase(unsigned status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// Always answers HTTP/1.1 with Connection: close. extra_headers is inserted verbatim, so each of
// its lines must end with CRLF.
std::string closing_answer(unsigned status, std::string_view content_type, std::string_view body,
                           std::string_view extra_headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  out += "Content-Type: ";
  out += content_type;
  out += "\r\n";
  out += extra_headers;
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

}  // namespace tarvo::http
