// A small embedded HTTP/1.1 server for the listeners on the local network
// (terminal relay, gate boxes) and any other listener of the program.
//
// One accept thread; each connection is served on a thread of its own, one
// request after the other (keep-alive when the client asks for it). The number
// of connections served at once is bounded: a connection beyond the bound is
// answered "503 Service Unavailable" by the accept thread and closed, so a
// flood is refused instead of exhausting threads or memory. Every read and
// write is bounded in time, the header in size and the body in size (cut or
// refused, as the listener chooses).
//
// The handler runs on the connection's thread. It answers with
// Exchange::respond, which writes the answer at once; whatever the handler
// does after respond happens after the client has its answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarvo::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;  // as sent ("GET", "POST", ...)
  std::string target;  // the raw request target: path and query, not decoded
  std::vector<Header> headers;  // in the order sent
  std::string body;             // bytes
  // False when the body was cut at the limit or ended by a read error (the
  // bytes read so far are in `body`).
  bool body_complete = true;
  std::string peer_ip;  // standard text form; empty when not available

  // The value of the first header named `name` (ASCII case-insensitive).
  const std::string* header(std::string_view name) const;
};

struct Response {
  unsigned status = 200;  // 100-999
  std::string content_type = "text/plain";
  std::string body;
  std::vector<Header> headers;  // added after Content-Type
};

struct Limits {
  // Connections served at once; more are refused with 503.
  std::size_t max_connections = 64;
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_body_bytes = 1024 * 1024;
  // true: a longer body is cut at max_body_bytes and the request handled with
  // what was read (the connection is closed after the answer); false: the
  // request is refused with 413.
  bool cut_long_bodies = false;
  // The whole request (header and body) must arrive within this time.
  std::chrono::milliseconds read_timeout{30000};
  // Wait for the next request on a kept-alive connection.
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds write_timeout{10000};
};

class Exchange {
 public:
  virtual ~Exchange() = default;
  virtual const Request& request() const = 0;
  // Writes the answer (once; later calls are ignored). A failure to write is
  // not reported: the connection is simply closed.
  virtual void respond(Response response) = 0;
  virtual bool responded() const = 0;
};

// Called for every request; an exchange left unanswered gets 500.
using Handler = std::function<void(Exchange&)>;

class Server {
 public:
  // Binds `address`:`port` (port 0: one chosen by the system), listens and
  // starts the accept thread. The error is the system's text of the failing
  // step ("Address already in use").
  static Result<std::unique_ptr<Server>> start(const std::string& address, std::uint16_t port, Limits limits,
                                               Handler handler);
  // stop(); connections still being served finish on their own.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The bound port (the system's choice when 0 was asked for).
  std::uint16_t port() const;

  // Stops accepting, ends the accept thread and closes the connections that
  // wait for a request. Requests being handled finish on their own; their
  // connections close after the answer.
  void stop();
  // Waits until every connection has ended.
  void drain();
  // Connections being served now.
  std::size_t connections() const;

  struct Core;

 private:
  explicit Server(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace tarvo::http
