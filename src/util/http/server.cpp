/*
 * Implements the HTTP/1.1 server declared in the header on top of Boost.Beast. Server::start
 * builds a shared Core, binds its acceptor and runs accept_next on an accept thread. admit either
 * refuses each accepted socket with 503 or counts it in active and open and detaches a thread
 * running serve. serve reads one request after another through a CappedBody parser, wraps each in
 * a ConnectionExchange and calls the handler; it then closes the socket, unregisters and notifies
 * ended. stop closes the acceptor, joins the accept thread and cancels connections idling between
 * requests, and drain waits on ended until active is zero.
 */
#include "util/http/server.h"

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tarvo::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Only A-Z are folded, so non-ASCII bytes must match exactly; strings of different lengths differ
// at once.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A request body that keeps at most `cap` bytes. The first byte beyond the cap
// stops the parser with body_limit, with the first `cap` bytes kept.
struct CappedBody {
  // data holds the kept bytes; cap is set from max_body_bytes before each read; cut records that
  // bytes were dropped.
  struct value_type {
    std::string data;
    std::size_t cap = 0;
    bool cut = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(bhttp::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, error_code& ec) {
      // Reserves the announced Content-Length, never more than cap, so a huge declared length
      // can't force a large allocation.
      if (length) body_.data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, body_.cap)));
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, error_code& ec) {
      std::size_t taken = 0;
      for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
        asio::const_buffer b = *it;
        // This is the room left under the cap. Example: with cap 10, 8 bytes kept and a 5-byte
        // buffer, 2 bytes are appended, cut is set and body_limit is reported.
        std::size_t n = std::min(body_.cap - body_.data.size(), b.size());
        body_.data.append(static_cast<const char*>(b.data()), n);
        taken += n;
        if (n < b.size()) {
          body_.cut = true;
          ec = bhttp::error::body_limit;
          return taken;
        }
      }
      ec = {};
      return taken;
    }

    void finish(error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

// An IPv4-mapped IPv6 peer (::ffff:a.b.c.d) is shown in its IPv4 form; with no remote endpoint the
// text is empty.
std::string peer_text(const tcp::socket& socket) {
  error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

void run(asio::io_context& ioc) {
  // run returns and leaves the context stopped once it runs out of work, so each blocking step
  // restarts it, runs its one operation to completion and returns.
  ioc.restart();
  ioc.run();
}

// One accepted connection, served on a thread of its own with its own
// io_context, so that every operation can carry a deadline.
struct Connection {
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  // Guards waiting between the connection's own thread and close_waiting.
  std::mutex mutex;
  bool waiting = false;  // waiting for the next request: stop() may close it
};

}  // namespace

const std::string* Request::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return &h.value;
  return nullptr;
}

// Both the Server and every connection thread share the Core, so it outlives the Server while
// requests are still being answered. mutex guards open and active, and ended is signalled whenever
// active drops.
struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Limits limits;
  Handler handler;
  asio::io_context accept_ioc;
  tcp::acceptor acceptor{accept_ioc};
  asio::steady_timer retry{accept_ioc};
  std::uint16_t port = 0;
  std::thread accept_thread;

  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::condition_variable ended;
  std::unordered_set<Connection*> open;  // under mutex
  std::size_t active = 0;                // under mutex
  std::once_flag stop_once;

  void accept_next();
  void admit(std::shared_ptr<Connection> conn);
  void serve(std::shared_ptr<Connection> conn);
  void close_waiting();
};

namespace {

// What the connection sends back for one request.
class ConnectionExchange : public Exchange {
 public:
  // stopping stays null for write_plain answers, which never keep the connection alive anyway.
  ConnectionExchange(Connection& conn, const Limits& limits, Request request, unsigned version, bool head,
                     bool keep_alive, const std::atomic<bool>* stopping = nullptr)
      : conn_(conn), limits_(limits), request_(std::move(request)), version_(version), head_(head),
        keep_alive_(keep_alive), stopping_(stopping) {}

  const Request& request() const override { return request_; }
  bool responded() const override { return responded_; }
  // The connection carries another request only when keep-alive was allowed and the answer
  // actually reached the socket.
  bool kept_alive() const { return keep_alive_ && written_; }
  void close_after() { keep_alive_ = false; }

  void respond(Response r) override {
    if (responded_) return;
    responded_ = true;
    if (stopping_ && *stopping_) keep_alive_ = false;  // the listener stopped meanwhile
    try {
      bhttp::response<bhttp::string_body> res;
      // An HTTP/1.0 request gets a 1.0 answer; every other version is answered as 1.1.
      res.version(version_ == 10 ? 10 : 11);
      // A status outside 100-999, such as 42 or 1000, is sent as 500.
      unsigned status = r.status >= 100 && r.status <= 999 ? r.status : 500;
      res.result(status);
      res.set(bhttp::field::content_type, r.content_type);
      for (auto& h : r.headers) res.insert(h.name, h.value);
      // 1xx, 204 and 304 answers carry no body, so the handler's body is dropped for them.
      bool bodiless = status < 200 || status == 204 || status == 304;
      if (!bodiless) res.body() = std::move(r.body);
      res.keep_alive(keep_alive_);
      res.prepare_payload();
      // For HEAD the body is emptied after prepare_payload, but Content-Length keeps the GET size:
      // a 1200-byte body is sent as Content-Length: 1200 with no bytes.
      if (head_) {
        auto length = res.body().size();
        res.body().clear();
        if (!bodiless) res.content_length(length);
      }
      error_code ec;
      conn_.stream.expires_after(limits_.write_timeout);
      // run blocks until the write completes or the stream's deadline cancels it, so ec, captured
      // by reference, is set before it is read.
      bhttp::async_write(conn_.stream, res, [&](error_code e, std::size_t) { ec = e; });
      run(conn_.ioc);
      written_ = !ec;
    } catch (...) {
      written_ = false;
    }
  }

 private:
  Connection& conn_;
  const Limits& limits_;
  Request request_;
  unsigned version_;
  bool head_;
  bool keep_alive_;
  const std::atomic<bool>* stopping_;
  bool responded_ = false;
  bool written_ = false;
};

// Answers errors found before a handler runs, as HTTP/1.1 with keep-alive off, so the connection
// closes after them.
void write_plain(Connection& conn, const Limits& limits, unsigned status, std::string body) {
  ConnectionExchange ex(conn, limits, Request{}, 11, false, false);
  ex.respond(Response{status, "text/plain", std::move(body), {}});
}

// After a request that was not read to its end: stop sending, then read and
// drop what the client still sends for a moment, so that closing does not
// reset the connection before the client has read the answer.
void linger(Connection& conn) {
  error_code ec;
  conn.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  // Drained bytes are dropped into this fixed buffer; the read chain stops at 4 MiB, at the
  // one-second deadline or at the first error.
  std::array<char, 16 * 1024> sink;
  std::size_t dropped = 0;
  conn.stream.expires_after(std::chrono::seconds(1));
  std::function<void()> next = [&] {
    conn.stream.async_read_some(asio::buffer(sink), [&](error_code e, std::size_t n) {
      dropped += n;
      if (!e && dropped < 4 * 1024 * 1024) next();
    });
  };
  next();
  run(conn.ioc);
}

void refuse(tcp::socket& socket) {
  static constexpr char busy[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
      "Connection: close\r\n\r\nBusy";
  error_code ec;
  // On the accept thread a blocking write could stall accepting; non-blocking, the client gets
  // whatever write_some sends at once. sizeof busy - 1 leaves out the terminating NUL.
  socket.non_blocking(true, ec);
  socket.write_some(asio::buffer(busy, sizeof busy - 1), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

}  // namespace

void Server::Core::accept_next() {
  // Each accept is made on the connection's own io_context, so the socket is later driven by that
  // connection's thread.
  auto conn = std::make_shared<Connection>();
  acceptor.async_accept(conn->ioc, [this, conn](error_code ec, tcp::socket socket) {
    // operation_aborted comes from stop closing the acceptor; no new accept is queued then, which
    // lets accept_ioc.run return.
    if (ec == asio::error::operation_aborted || stopping) return;
    if (ec) {
      // Out of descriptors or a connection aborted before it was taken: try
      // again shortly rather than give the listener up.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](error_code e) {
        if (!e && !stopping) accept_next();
      });
      return;
    }
    conn->stream.socket() = std::move(socket);
    admit(conn);
    accept_next();
  });
}

void Server::Core::admit(std::shared_ptr<Connection> conn) {
  {
    // Counting and registering happen under mutex, so close_waiting and drain see every admitted
    // connection.
    std::lock_guard lock(mutex);
    // With max_connections 64 and 64 being served, the 65th is answered 503 here and closed.
    if (active >= limits.max_connections) {
      refuse(conn->stream.socket());
      return;
    }
    ++active;
    open.insert(conn.get());
  }
  // The connection thread holds the core: the listener may be stopped and its
  // Server object gone while a request is still being answered.
  auto self = shared_from_this();
  try {
    std::thread([self, conn] { self->serve(conn); }).detach();
  } catch (const std::system_error&) {
    error_code ec;
    conn->stream.socket().close(ec);
    std::lock_guard lock(mutex);
    open.erase(conn.get());
    --active;
    ended.notify_all();
  }
}

void Server::Core::serve(std::shared_ptr<Connection> conn) {
  // The buffer's maximum size is the header limit plus 64 KiB of room for body bytes read along
  // with the header.
  beast::flat_buffer buffer(limits.max_header_bytes + 64 * 1024);
  std::string peer = peer_text(conn->stream.socket());
  bool first = true;
  // read_whole stays true only while every request was read to its end; otherwise linger runs
  // before the close.
  bool read_whole = true;
  for (;;) {
    {
      // stopping is checked and waiting set under conn->mutex, so either close_waiting sees
      // waiting or this loop sees stopping.
      std::lock_guard lock(conn->mutex);
      if (stopping) break;
      conn->waiting = true;
    }
    bhttp::request_parser<CappedBody> parser;
    parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.max_header_bytes, UINT32_MAX)));
    // (No limit is written as the largest one: this Beast compares a
    // length with an empty limit as exceeding it.)
    parser.body_limit(limits.cut_long_bodies ? UINT64_MAX : static_cast<std::uint64_t>(limits.max_body_bytes));
    // The cap applies to every request. With cut_long_bodies the parser's limit is lifted, and
    // CappedBody alone raises body_limit at the cap.
    parser.get().body().cap = limits.max_body_bytes;

    // The first byte of a request may be awaited for the idle time; from
    // then on the whole request must arrive within the read time.
    auto deadline = std::chrono::steady_clock::now() + limits.read_timeout;
    error_code ec;
    // The header of the first request may take the read time; on a kept-alive connection the next
    // one is awaited for the idle time.
    conn->stream.expires_after(first ? limits.read_timeout : limits.idle_timeout);
    bhttp::async_read_header(conn->stream, buffer, parser, [&](error_code e, std::size_t) {
      ec = e;
      std::lock_guard lock(conn->mutex);
      conn->waiting = false;
    });
    run(conn->ioc);
    first = false;
    if (ec) {
      // A header over the limit gets 431 and a body limit hit during this read gets 413. Other
      // Beast parse errors get 400; a clean end of stream, a truncated message or a cancelled read
      // gets no answer.
      if (ec == bhttp::error::header_limit) write_plain(*conn, limits, 431, "Request header too large");
      else if (ec == bhttp::error::body_limit) write_plain(*conn, limits, 413, "Payload too large");
      else if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
               ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
        write_plain(*conn, limits, 400, "Bad request");
      // Only a client that closed cleanly between requests counts as fully read; every other
      // failure leads to linger.
      read_whole = ec == bhttp::error::end_of_stream;
      break;
    }

    bool complete = true;
    // The header read may already have finished a short body; otherwise the body is read against
    // the deadline fixed before the header.
    if (!parser.is_done()) {
      auto expect = parser.get()[bhttp::field::expect];
      // A client that sends Expect: 100-continue waits for this interim answer before it sends the
      // body.
      if (iequals(std::string_view(expect.data(), expect.size()), "100-continue")) {
        bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, parser.get().version()};
        conn->stream.expires_after(limits.write_timeout);
        bhttp::async_write(conn->stream, go_on, [&](error_code e, std::size_t) { ec = e; });
        run(conn->ioc);
      }
      if (!ec) {
        conn->stream.expires_at(deadline);
        bhttp::async_read(conn->stream, buffer, parser, [&](error_code e, std::size_t) { ec = e; });
        run(conn->ioc);
      }
      if (ec) {
        complete = false;
        read_whole = false;
        // With cut_long_bodies the handler still runs on the cut body with body_complete false;
        // otherwise the request is refused.
        if (ec == bhttp::error::body_limit && !limits.cut_long_bodies) {
          write_plain(*conn, limits, 413, "Payload too large");
          break;
        }
      }
    }

    auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message)
      request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    request.body = std::move(message.body().data);
    request.body_complete = complete;
    request.peer_ip = peer;
    bool head = message.method() == bhttp::verb::head;
    // Unread body bytes stay on the wire after an incomplete body, so such a connection can't
    // carry another request.
    bool keep = complete && message.keep_alive() && !stopping;

    ConnectionExchange exchange(*conn, limits, std::move(request), message.version(), head, keep, &stopping);
    // Exceptions from the handler are swallowed; an exchange left unanswered then gets 500 and the
    // connection closes.
    try {
      handler(exchange);
    } catch (...) {
    }
    if (!exchange.responded()) {
      exchange.close_after();
      exchange.respond(Response{500, "text/plain", "Internal error", {}});
    }
    if (!exchange.kept_alive()) break;
  }

  // After the loop the connection unregisters under Core::mutex, and drain wakes once active
  // reaches zero.
  if (!read_whole) linger(*conn);
  error_code ignored;
  conn->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  conn->stream.socket().close(ignored);
  std::lock_guard lock(mutex);
  open.erase(conn.get());
  --active;
  ended.notify_all();
}

void Server::Core::close_waiting() {
  std::lock_guard lock(mutex);
  // Cancelling is posted to the connection's io_context and waiting checked again there; a
  // connection that has started reading a request meanwhile is left alone.
  for (Connection* conn : open) {
    std::lock_guard hold(conn->mutex);
    if (!conn->waiting) continue;
    // Runs on the connection's own thread, inside its wait for a request.
    asio::post(conn->ioc, [conn] {
      std::lock_guard again(conn->mutex);
      if (!conn->waiting) return;
      error_code ec;
      // Cancelling makes the pending header read fail, and serve ends the connection without an
      // answer.
      conn->stream.socket().cancel(ec);
    });
  }
}

Result<std::unique_ptr<Server>> Server::start(const std::string& address, std::uint16_t port, Limits limits,
                                              Handler handler) {
  auto core = std::make_shared<Core>();
  core->limits = limits;
  core->handler = std::move(handler);
  error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) return err(address + ": " + ec.message());
  tcp::endpoint endpoint(ip, port);
  // Each step runs only if the previous ones succeeded, and the message of the first failing step
  // is returned.
  core->acceptor.open(endpoint.protocol(), ec);
  if (!ec) core->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) core->acceptor.bind(endpoint, ec);
  if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err(ec.message());
  // With port 0 this reads back the port the system chose.
  core->port = core->acceptor.local_endpoint(ec).port();

  // The first accept is queued before the thread starts, so accept_ioc.run has work and does not
  // return at once.
  core->accept_next();
  // The thread captures a raw pointer; the Server keeps Core alive until stop, called by the
  // destructor, joins the thread.
  Core* raw = core.get();
  try {
    core->accept_thread = std::thread([raw] { raw->accept_ioc.run(); });
  } catch (const std::system_error& e) {
    return err(e.what());
  }
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return core_->port; }

void Server::stop() {
  // call_once runs the shutdown once, however many times stop is called, the destructor's call
  // included.
  std::call_once(core_->stop_once, [core = core_.get()] {
    core->stopping = true;
    // The acceptor and timer are closed on accept_ioc's own thread; with no accept or retry
    // pending, run returns and the join completes.
    asio::post(core->accept_ioc, [core] {
      error_code ec;
      core->acceptor.close(ec);
      core->retry.cancel();
    });
    if (core->accept_thread.joinable()) core->accept_thread.join();
    // This runs after the join, so no connection can be admitted after the waiting ones are
    // cancelled.
    core->close_waiting();
  });
}

void Server::drain() {
  std::unique_lock lock(core_->mutex);
  // The predicate form re-checks active after every wakeup, and returns at once if it is already
  // zero.
  core_->ended.wait(lock, [&] { return core_->active == 0; });
}

std::size_t Server::connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->active;
}

}  // namespace tarvo::http
