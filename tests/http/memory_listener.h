// The listener core driven without sockets: a connection's bytes in memory,
// time moved by the test, and a listener loop as small as the real ones
// around the core (judge the head, charge the body, answer, keep alive or
// close). A complete request is answered 200 with what was read.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/listener_core.h"

namespace tarvo::testing {

// Bytes a client has sent and not yet read by the listener; what the
// listener wrote.
class MemoryTransport final : public http::Transport {
 public:
  std::string in;
  bool ended = false;
  bool failed = false;  // the connection fails once `in` is read
  std::string out;
  std::size_t largest_read = 0;

  Io read(char* into, std::size_t room) override {
    largest_read = std::max(largest_read, room);
    if (!in.empty()) {
      std::size_t n = std::min(room, in.size());
      std::copy_n(in.data(), n, into);
      in.erase(0, n);
      return {Status::ok, n};
    }
    if (failed) return {Status::failed, 0};
    return {ended ? Status::ended : Status::would_block, 0};
  }
  Io write(const char* from, std::size_t size) override {
    out.append(from, size);
    return {Status::ok, size};
  }
};

struct HandledRequest {
  std::string method;
  std::string target;
  std::string body;
  bool framed = false;  // well_framed() held for its head
  std::optional<std::uint64_t> length;
};

// One client connection to a listener made of the core.
class MemoryConnection {
 public:
  MemoryConnection(const http::ReadRules& rules, http::ListenerBounds& bounds, std::string peer,
                   http::ListenerClock::time_point now)
      : rules_(rules), bounds_(bounds), peer_(std::move(peer)), reader_(rules), now_(now) {
    if (!bounds_.admit(peer_)) {
      write(http::closing_answer(503, "text/plain", "Busy"));
      open_ = false;
      return;
    }
    admitted_ = true;
    reader_.begin(now_, false);
  }
  ~MemoryConnection() { close(); }
  MemoryConnection(const MemoryConnection&) = delete;
  MemoryConnection& operator=(const MemoryConnection&) = delete;

  void send(const std::string& bytes) {
    transport_.in += bytes;
    run();
  }
  void end_input() {
    transport_.ended = true;
    run();
  }
  void fail() {
    transport_.failed = true;
    run();
  }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    if (open_ && now_ >= reader_.deadline()) handle(reader_.expire(now_));
    run();
  }

  bool open() const { return open_; }
  const std::string& written() const { return transport_.out; }
  const std::vector<HandledRequest>& handled() const { return handled_; }
  const http::RequestReader& reader() const { return reader_; }
  std::size_t body_held() const { return body_.size(); }
  // Whether anything was written after the connection was closed.
  bool wrote_after_close() const { return wrote_after_close_; }

 private:
  class Sink final : public http::BodySink {
   public:
    explicit Sink(MemoryConnection& c) : c_(c) {}
    std::optional<unsigned> take(std::string_view piece, bool length_known) override {
      c_.body_.append(piece);
      if (!length_known && !c_.bounds_.charge(c_.charged_, c_.body_.size())) return 503;
      return std::nullopt;
    }

   private:
    MemoryConnection& c_;
  };

  void run() {
    while (open_) {
      Sink sink(*this);
      if (!handle(reader_.pump(transport_, now_, &sink))) return;
    }
  }

  // False once the listener has to wait (or the connection closed).
  bool handle(http::Step step) {
    switch (step.kind) {
      case http::Step::more: return false;
      case http::Step::head: {
        if (auto refused = reader_.judge_head()) return handle(*refused);
        if (auto length = reader_.content_length(); length && !bounds_.charge(charged_, *length))
          return handle(http::Step::refused(503, true));
        if (reader_.is_done()) return complete();
        if (reader_.wants_continue()) write("HTTP/1.1 100 Continue\r\n\r\n");
        http::Step body = reader_.read_body(now_);
        if (body.kind != http::Step::more) return handle(body);
        return true;
      }
      case http::Step::complete: return complete();
      case http::Step::refuse:
        write(http::closing_answer(step.status, "text/plain", http::reason_phrase(step.status)));
        close();
        return false;
      case http::Step::gone: close(); return false;
    }
    return false;
  }

  bool complete() {
    const auto& head = reader_.head();
    HandledRequest r;
    r.method = std::string(head.method_string());
    r.target = std::string(head.target());
    r.body = std::move(body_);
    body_.clear();
    r.framed = well_framed(head);
    r.length = reader_.content_length();
    const bool keep = reader_.keep_alive();
    const unsigned version = head.version();
    std::string answer = std::string(version == 10 ? "HTTP/1.0" : "HTTP/1.1") +
                         " 200 OK\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (version == 10) answer += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    else if (!keep) answer += "Connection: close\r\n";
    answer += "\r\n" + r.body;
    handled_.push_back(std::move(r));
    bounds_.discharge(charged_);
    write(answer);
    if (!keep) {
      close();
      return false;
    }
    reader_.begin(now_, true);
    return true;
  }

  void write(const std::string& bytes) {
    if (!open_) wrote_after_close_ = true;
    transport_.write(bytes.data(), bytes.size());
  }

  void close() {
    if (admitted_) {
      bounds_.discharge(charged_);
      bounds_.release_address(peer_);
      bounds_.close_connection();
      admitted_ = false;
    }
    open_ = false;
  }

  const http::ReadRules& rules_;
  http::ListenerBounds& bounds_;
  std::string peer_;
  http::RequestReader reader_;
  MemoryTransport transport_;
  http::ListenerClock::time_point now_;
  std::string body_;
  std::uint64_t charged_ = 0;
  std::vector<HandledRequest> handled_;
  bool open_ = true;
  bool admitted_ = false;
  bool wrote_after_close_ = false;
};

// The answers in `bytes`, in order: their statuses, or nothing when the
// bytes are not a sequence of well-formed answers (an interim 100 counts as
// one answer).
inline std::optional<std::vector<unsigned>> answer_statuses(const std::string& bytes) {
  namespace bhttp = boost::beast::http;
  std::vector<unsigned> out;
  boost::beast::flat_buffer buffer;
  auto space = buffer.prepare(bytes.size());
  std::copy(bytes.begin(), bytes.end(), static_cast<char*>(space.data()));
  buffer.commit(bytes.size());
  while (buffer.size() > 0) {
    bhttp::response_parser<bhttp::string_body> parser;
    parser.eager(true);
    boost::system::error_code ec;
    std::size_t used = parser.put(buffer.data(), ec);
    buffer.consume(used);
    if (ec || !parser.is_done()) {
      if (ec != bhttp::error::need_more && ec) return std::nullopt;
      // An answer without a length runs to the end of the bytes.
      parser.put_eof(ec);
      if (ec) return std::nullopt;
      out.push_back(parser.get().result_int());
      break;
    }
    out.push_back(parser.get().result_int());
  }
  return out;
}

}  // namespace tarvo::testing
