// A small embedded HTTP/1.1 server for the listeners on the local network
// (terminal relay, gate boxes) and any other listener of the program.
//
// One I/O thread accepts connections and reads every request, head and body,
// without blocking; only a complete, well-framed request is handed to a
// handler thread (started when none is idle, kept a few seconds once idle).
// A connection that is slow to send its request therefore holds no thread
// and no handler slot, and it is cut when its head misses its deadline or its
// body falls below the minimum rate. The number of
// requests handled at once, the connections open at once and the connections
// one client address may hold are bounded; beyond a bound the client is
// answered "503 Service Unavailable" at once and the connection closed.
//
// Framing is strict: a body that stops early, broken chunked framing,
// conflicting or doubled framing headers, or a missing or repeated Host on
// HTTP/1.1 are answered 400, a body over the cap 413; none of these reaches
// the handler.
//
// The handler answers with Exchange::respond, which hands the answer to the
// system at once; whatever the handler does after respond happens after that.
// An answer larger than the socket takes at once is finished by the I/O
// thread, at the minimum rate, so that a client that reads slowly holds no
// handler thread.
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
  std::string method;           // as sent ("GET", "POST", ...)
  std::string target;           // the raw request target: path and query, not decoded
  std::vector<Header> headers;  // in the order sent
  // Bytes, always the whole body: a request whose body did not arrive whole
  // and well framed is answered by the server and never handed to a handler.
  std::string body;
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
  // Requests whose handler runs at once (each on a thread of its own); a
  // complete request beyond the bound gets 503.
  std::size_t max_connections = 64;
  // Connections open at once in any state, those still sending their request
  // included; more are answered 503 as they arrive.
  std::size_t max_open_connections = 512;
  // Connections one client address may hold open at once (never more than
  // max_connections); more from that address are answered 503 as they arrive.
  // A connection stops counting once its last answer is on its way.
  std::size_t max_connections_per_address = 16;
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_body_bytes = 1024 * 1024;
  // Body bytes of all requests being read or handled at once; a request that
  // would pass it is answered 503.
  std::size_t max_total_body_bytes = 64 * 1024 * 1024;
  // The head of a request must arrive whole within this time of its start
  // (the connection's arrival, or the first byte of a later request).
  std::chrono::milliseconds head_timeout{10000};
  // The whole request (head and body) must arrive within this time.
  std::chrono::milliseconds read_timeout{30000};
  // Wait for the next request on a kept-alive connection.
  std::chrono::milliseconds idle_timeout{5000};
  // The body and the answer must move at least at this rate after a grace
  // time: the body's byte n + 1 must arrive, and an answer of n bytes must be
  // taken, by `transfer_grace + n / min_transfer_rate` from their start.
  std::size_t min_transfer_rate = 1024;  // bytes per second
  std::chrono::milliseconds transfer_grace{2000};
  // Upper bound for writing one answer, whatever its size.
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
  // starts the I/O thread. The error is the system's text of the failing
  // step ("Address already in use").
  static Result<std::unique_ptr<Server>> start(const std::string& address, std::uint16_t port, Limits limits,
                                               Handler handler);
  // stop(); connections still being served finish on their own.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The bound port (the system's choice when 0 was asked for).
  std::uint16_t port() const;

  // Stops accepting, closes every connection that has no request being
  // handled (waiting for or still sending a request) and ends the I/O thread.
  // Requests being handled finish on their own; their connections close
  // after the answer.
  void stop();
  // Waits until every connection has ended.
  void drain();
  // Connections open now, in any state.
  std::size_t connections() const;

  struct Core;

 private:
  explicit Server(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace tarvo::http
