#include "http/server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/framing.h"
#include "platform/net.h"

namespace tarvo::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
namespace net = tarvo::platform::net;

namespace {

std::string peer_text(const tcp::socket& socket) {
  error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// The time that `bytes` may take at the minimum rate, after the grace time.
Clock::duration transfer_allowance(const Limits& limits, std::size_t bytes) {
  auto rate = std::max<std::size_t>(limits.min_transfer_rate, 1);
  auto ms = static_cast<long double>(bytes) * 1000.0L / static_cast<long double>(rate);
  auto capped = std::min<long double>(ms, 24.0L * 3600 * 1000);
  return limits.transfer_grace + std::chrono::milliseconds(static_cast<std::int64_t>(capped));
}

std::string plain_answer(unsigned status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

void refuse(tcp::socket& socket) {
  static const std::string busy = plain_answer(503, "Service Unavailable", "Busy");
  error_code ec;
  socket.non_blocking(true, ec);
  socket.write_some(asio::buffer(busy), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

// Writes all of `bytes` to a socket by `deadline`; false on failure or time-out.
bool write_by(net::Handle fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    net::Io io = net::send(fd, bytes.data(), bytes.size(), true);
    if (!io.failed() && io.bytes > 0) {
      bytes.remove_prefix(io.bytes);
      continue;
    }
    if (io.failed() && !net::would_block(io.error)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // A failed or hung-up socket reads as ready; the next send tells why.
    if (!net::wait_writable(fd, std::chrono::milliseconds(std::min<long long>(left, 1000)))) return false;
  }
  return true;
}

// Sends what the socket takes now; the count sent, or nothing on failure.
std::optional<std::size_t> send_now(net::Handle fd, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    net::Io io = net::send(fd, bytes.data() + sent, bytes.size() - sent, true);
    if (!io.failed() && io.bytes > 0) {
      sent += io.bytes;
      continue;
    }
    if (io.failed() && net::would_block(io.error)) break;
    return std::nullopt;
  }
  return sent;
}

using Parser = bhttp::request_parser<bhttp::string_body>;

}  // namespace

const std::string* Request::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return &h.value;
  return nullptr;
}

namespace {

// One accepted connection. While it waits for or reads a request it belongs
// to the I/O thread; while its request is handled it belongs to the handler's
// thread, and the I/O thread does not touch it.
struct Connection : std::enable_shared_from_this<Connection> {
  Server::Core* core;
  tcp::socket socket;
  asio::steady_timer timer;
  beast::flat_buffer buffer;
  std::optional<Parser> parser;
  std::string peer;
  bool first = true;
  bool timed_out = false;
  bool closed = false;
  bool address_released = false;  // under the core's mutex
  std::uint64_t timer_generation = 0;
  Clock::time_point request_deadline{};
  Clock::time_point body_start{};
  std::size_t charged = 0;  // body bytes counted against max_total_body_bytes
  std::string pending;      // (the rest of) an answer written by the I/O thread
  std::array<char, 4096> sink{};
  std::size_t dropped = 0;

  Connection(Server::Core* c, tcp::socket s, std::size_t buffer_limit)
      : core(c), socket(std::move(s)), timer(socket.get_executor()), buffer(buffer_limit) {}

  // Cancels the pending operation at `deadline`.
  void arm(Clock::time_point deadline) {
    timed_out = false;
    std::uint64_t generation = ++timer_generation;
    timer.expires_at(deadline);
    timer.async_wait([self = shared_from_this(), generation](error_code ec) {
      if (ec || generation != self->timer_generation || self->closed) return;
      self->timed_out = true;
      error_code ignored;
      self->socket.cancel(ignored);
    });
  }
  void disarm() {
    ++timer_generation;
    timer.cancel();
  }
};

}  // namespace

struct Server::Core : std::enable_shared_from_this<Server::Core> {
  Limits limits;
  Handler handler;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retry{ioc};
  std::uint16_t port = 0;
  std::thread io_thread;
  std::once_flag stop_once;

  std::mutex mutex;
  std::condition_variable ended;
  bool stopping = false;                                 // under mutex
  std::size_t open = 0;                                  // under mutex
  std::size_t handling = 0;                              // under mutex
  std::size_t body_bytes = 0;                            // under mutex
  std::unordered_map<std::string, std::size_t> per_address;  // under mutex
  // Handler threads, kept for a while once idle; at most max_connections.
  std::condition_variable work;
  std::deque<std::shared_ptr<Connection>> jobs;  // under mutex
  std::size_t workers = 0, idle_workers = 0;     // under mutex

  // Connections the I/O thread holds; touched on the I/O thread only.
  std::unordered_set<std::shared_ptr<Connection>> held;

  bool is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  std::size_t per_address_bound() const {
    return std::max<std::size_t>(1, std::min(limits.max_connections_per_address, limits.max_connections));
  }

  void accept_next();
  void admit(tcp::socket socket);
  void begin_request(const std::shared_ptr<Connection>& conn);
  void read_head(const std::shared_ptr<Connection>& conn);
  void head_read(const std::shared_ptr<Connection>& conn, error_code ec);
  void read_body(const std::shared_ptr<Connection>& conn);
  void dispatch(const std::shared_ptr<Connection>& conn);
  void serve(const std::shared_ptr<Connection>& conn);
  void work_on(std::shared_ptr<Connection> conn);
  void take_back(const std::shared_ptr<Connection>& conn, bool keep);
  bool charge(Connection& conn, std::size_t total);
  // Stops counting the connection against its address's bound.
  void release_address(Connection& conn);
  void release_charge(Connection& conn);
  // Writes a plain answer from the I/O thread, then closes the connection;
  // `unread`: the request was not read to its end, so drain what the client
  // still sends for a moment, lest closing reset the connection before the
  // client has read the answer.
  void fail(const std::shared_ptr<Connection>& conn, unsigned status, std::string_view reason, std::string_view body,
            bool unread);
  void linger(const std::shared_ptr<Connection>& conn);
  void close(const std::shared_ptr<Connection>& conn);
};

namespace {

// What the connection sends back for one request, written on the handler's
// thread.
class ConnectionExchange : public Exchange {
 public:
  ConnectionExchange(Server::Core& core, Connection& conn, Request request, unsigned version, bool head,
                     bool keep_alive)
      : core_(core), conn_(conn), request_(std::move(request)), version_(version), head_(head),
        keep_alive_(keep_alive) {}

  const Request& request() const override { return request_; }
  bool responded() const override { return responded_; }
  bool kept_alive() const { return keep_alive_ && written_; }
  bool written() const { return written_; }
  void close_after() { keep_alive_ = false; }

  void respond(Response r) override {
    if (responded_) return;
    responded_ = true;
    if (core_.is_stopping()) keep_alive_ = false;  // the listener stopped meanwhile
    try {
      unsigned status = r.status >= 100 && r.status <= 999 ? r.status : 500;
      bool bodiless = status < 200 || status == 204 || status == 304;
      std::string reason(bhttp::obsolete_reason(static_cast<bhttp::status>(status)));
      std::string out = (version_ == 10 ? "HTTP/1.0 " : "HTTP/1.1 ") + std::to_string(status) + " " + reason + "\r\n";
      out += "Content-Type: " + r.content_type + "\r\n";
      for (const auto& h : r.headers) {
        // The server frames the answer itself.
        if (iequals(h.name, "content-length") || iequals(h.name, "transfer-encoding") ||
            iequals(h.name, "connection"))
          continue;
        out += h.name + ": " + h.value + "\r\n";
      }
      if (!bodiless) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
      if (version_ == 10) {
        if (keep_alive_) out += "Connection: keep-alive\r\n";
        else out += "Connection: close\r\n";
      } else if (!keep_alive_) {
        out += "Connection: close\r\n";
      }
      out += "\r\n";
      if (!bodiless && !head_) out += r.body;
      // A client that reconnects once it has its answer must not find this
      // connection still counted against its address.
      if (!keep_alive_) core_.release_address(conn_);
      // What the socket does not take now is finished by the I/O thread, so
      // that a client reading slowly holds no handler thread.
      auto sent = send_now(static_cast<net::Handle>(conn_.socket.native_handle()), out);
      written_ = sent.has_value();
      if (sent && *sent < out.size()) conn_.pending = out.substr(*sent);
    } catch (...) {
      written_ = false;
    }
  }

 private:
  Server::Core& core_;
  Connection& conn_;
  Request request_;
  unsigned version_;
  bool head_;
  bool keep_alive_;
  bool responded_ = false;
  bool written_ = false;
};

}  // namespace

void Server::Core::accept_next() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || is_stopping()) return;
    if (ec) {
      // Out of descriptors or a connection aborted before it was taken: try
      // again shortly rather than give the listener up.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](error_code e) {
        if (!e && !is_stopping()) accept_next();
      });
      return;
    }
    admit(std::move(socket));
    accept_next();
  });
}

void Server::Core::admit(tcp::socket socket) {
  std::string peer = peer_text(socket);
  {
    std::lock_guard lock(mutex);
    auto& mine = per_address[peer];
    if (stopping || open >= limits.max_open_connections || mine >= per_address_bound()) {
      if (mine == 0) per_address.erase(peer);
      refuse(socket);
      return;
    }
    ++mine;
    ++open;
  }
  std::size_t buffer_limit = limits.max_header_bytes + 64 * 1024;
  auto conn = std::make_shared<Connection>(this, std::move(socket), buffer_limit);
  conn->peer = std::move(peer);
  held.insert(conn);
  begin_request(conn);
}

void Server::Core::begin_request(const std::shared_ptr<Connection>& conn) {
  conn->parser.emplace();
  conn->parser->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.max_header_bytes, UINT32_MAX)));
  conn->parser->body_limit(static_cast<std::uint64_t>(limits.max_body_bytes));
  if (conn->first || conn->buffer.size() > 0) {
    read_head(conn);
    return;
  }
  // A kept-alive connection: wait for the first byte of the next request.
  conn->arm(Clock::now() + limits.idle_timeout);
  conn->socket.async_wait(tcp::socket::wait_read, [this, conn](error_code ec) {
    if (conn->closed) return;
    if (ec) return close(conn);
    read_head(conn);
  });
}

void Server::Core::read_head(const std::shared_ptr<Connection>& conn) {
  auto now = Clock::now();
  conn->first = false;
  conn->request_deadline = now + limits.read_timeout;
  conn->arm(std::min(now + limits.head_timeout, conn->request_deadline));
  bhttp::async_read_header(conn->socket, conn->buffer, *conn->parser,
                           [this, conn](error_code ec, std::size_t) { head_read(conn, ec); });
}

void Server::Core::head_read(const std::shared_ptr<Connection>& conn, error_code ec) {
  if (conn->closed) return;
  auto& parser = *conn->parser;
  if (ec) {
    bool http_error = ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category();
    if (ec == bhttp::error::header_limit) return fail(conn, 431, "Request Header Fields Too Large", "Request header too large", true);
    if (ec == bhttp::error::body_limit) return fail(conn, 413, "Payload Too Large", "Payload too large", true);
    if (conn->timed_out && parser.got_some()) return fail(conn, 408, "Request Timeout", "Request timeout", true);
    if (http_error && ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return fail(conn, 400, "Bad Request", "Bad request", true);
    if (ec == bhttp::error::partial_message) return fail(conn, 400, "Bad Request", "Bad request", false);
    return close(conn);  // closed by the client, or a network error
  }
  if (!well_framed(parser.get())) return fail(conn, 400, "Bad Request", "Bad request", true);
  auto length = parser.content_length();
  if (length && !charge(*conn, static_cast<std::size_t>(*length)))
    return fail(conn, 503, "Service Unavailable", "Busy", true);
  if (parser.is_done()) return dispatch(conn);

  auto expect = parser.get()[bhttp::field::expect];
  if (parser.get().version() >= 11 && iequals(std::string_view(expect.data(), expect.size()), "100-continue")) {
    static const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
    conn->arm(std::min(Clock::now() + limits.write_timeout, conn->request_deadline));
    asio::async_write(conn->socket, asio::buffer(go_on), [this, conn](error_code e, std::size_t) {
      if (conn->closed) return;
      if (e) return close(conn);
      conn->body_start = Clock::now();
      read_body(conn);
    });
    return;
  }
  conn->body_start = Clock::now();
  read_body(conn);
}

void Server::Core::read_body(const std::shared_ptr<Connection>& conn) {
  std::size_t received = conn->parser->get().body().size();
  conn->arm(std::min(conn->request_deadline, conn->body_start + transfer_allowance(limits, received)));
  bhttp::async_read_some(conn->socket, conn->buffer, *conn->parser, [this, conn](error_code ec, std::size_t) {
    if (conn->closed) return;
    auto& parser = *conn->parser;
    if (ec == bhttp::error::body_limit) return fail(conn, 413, "Payload Too Large", "Payload too large", true);
    // A body that stops early, by the client's end, a time-out or a network
    // error, or whose chunked framing is broken.
    if (ec) return fail(conn, 400, "Bad Request", "Bad request", ec != bhttp::error::partial_message);
    if (!parser.content_length() && !charge(*conn, parser.get().body().size()))
      return fail(conn, 503, "Service Unavailable", "Busy", true);
    if (parser.is_done()) return dispatch(conn);
    read_body(conn);
  });
}

void Server::Core::release_address(Connection& conn) {
  std::lock_guard lock(mutex);
  if (conn.address_released) return;
  conn.address_released = true;
  if (auto it = per_address.find(conn.peer); it != per_address.end() && --it->second == 0) per_address.erase(it);
}

bool Server::Core::charge(Connection& conn, std::size_t total) {
  if (total <= conn.charged) return true;
  std::lock_guard lock(mutex);
  std::size_t more = total - conn.charged;
  if (body_bytes + more > limits.max_total_body_bytes) return false;
  body_bytes += more;
  conn.charged = total;
  return true;
}

void Server::Core::release_charge(Connection& conn) {
  std::lock_guard lock(mutex);
  body_bytes -= std::min(body_bytes, conn.charged);
  conn.charged = 0;
}

void Server::Core::dispatch(const std::shared_ptr<Connection>& conn) {
  conn->disarm();
  bool stopped = false, busy = false;
  {
    std::lock_guard lock(mutex);
    stopped = stopping;
    busy = handling >= limits.max_connections;
    if (!stopped && !busy) ++handling;
  }
  if (stopped) return close(conn);
  // The request was read to its end: nothing is left unread.
  if (busy) return fail(conn, 503, "Service Unavailable", "Busy", false);
  held.erase(conn);
  {
    // An idle handler thread takes it, if there is one free.
    std::lock_guard lock(mutex);
    if (idle_workers > jobs.size()) {
      jobs.push_back(conn);
      work.notify_one();
      return;
    }
    ++workers;
  }
  // A new handler thread. It holds the core: the listener may be stopped and
  // its Server object gone while a request is still being answered.
  try {
    std::thread([self = shared_from_this(), c = std::shared_ptr<Connection>(conn)]() mutable {
      self->work_on(std::move(c));
    }).detach();
  } catch (const std::system_error&) {
    {
      std::lock_guard lock(mutex);
      --handling;
      --workers;
    }
    held.insert(conn);
    fail(conn, 503, "Service Unavailable", "Busy", false);
  }
}

void Server::Core::work_on(std::shared_ptr<Connection> conn) {
  for (;;) {
    serve(conn);
    conn.reset();
    // Stay a while for the next request rather than start a thread for each.
    std::unique_lock lock(mutex);
    ++idle_workers;
    work.wait_for(lock, std::chrono::seconds(5), [&] { return !jobs.empty() || stopping; });
    --idle_workers;
    if (jobs.empty()) {
      --workers;
      return;
    }
    conn = std::move(jobs.front());
    jobs.pop_front();
  }
}

void Server::Core::serve(const std::shared_ptr<Connection>& conn) {
  auto& message = conn->parser->get();
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message)
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  request.body = std::move(message.body());
  request.peer_ip = conn->peer;
  bool head = message.method() == bhttp::verb::head;
  bool keep = message.keep_alive() && !is_stopping();
  unsigned version = message.version();
  conn->parser.reset();

  ConnectionExchange exchange(*this, *conn, std::move(request), version, head, keep);
  try {
    handler(exchange);
  } catch (...) {
  }
  if (!exchange.responded()) {
    exchange.close_after();
    exchange.respond(Response{500, "text/plain", "Internal error", {}});
  }
  release_charge(*conn);
  bool again = exchange.kept_alive();
  bool tail = exchange.written() && !conn->pending.empty();
  {
    std::lock_guard lock(mutex);
    --handling;
    if ((again || tail) && !stopping) {
      asio::post(ioc, [this, conn, again] { take_back(conn, again); });
      return;
    }
  }
  if (tail) {
    // The listener stopped: finish the answer here, within its bounds.
    auto now = Clock::now();
    write_by(static_cast<net::Handle>(conn->socket.native_handle()), conn->pending,
             now + std::min<Clock::duration>(limits.write_timeout, transfer_allowance(limits, conn->pending.size())));
  }
  // Not kept: the I/O thread no longer knows this connection.
  error_code ignored;
  conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
  conn->closed = true;
  conn->socket.close(ignored);
  release_address(*conn);
  std::lock_guard lock(mutex);
  --open;
  ended.notify_all();
}

void Server::Core::take_back(const std::shared_ptr<Connection>& conn, bool keep) {
  held.insert(conn);
  if (is_stopping()) return close(conn);
  if (conn->pending.empty()) return keep ? begin_request(conn) : close(conn);
  // The rest of an answer the socket did not take at once, at the minimum rate.
  auto now = Clock::now();
  conn->arm(now + std::min<Clock::duration>(limits.write_timeout, transfer_allowance(limits, conn->pending.size())));
  asio::async_write(conn->socket, asio::buffer(conn->pending), [this, conn, keep](error_code ec, std::size_t) {
    if (conn->closed) return;
    conn->pending.clear();
    if (ec || !keep) return close(conn);
    begin_request(conn);
  });
}

void Server::Core::fail(const std::shared_ptr<Connection>& conn, unsigned status, std::string_view reason,
                        std::string_view body, bool unread) {
  release_charge(*conn);
  release_address(*conn);
  conn->pending = plain_answer(status, reason, body);
  conn->arm(Clock::now() + std::min<Clock::duration>(limits.write_timeout, transfer_allowance(limits, conn->pending.size())));
  asio::async_write(conn->socket, asio::buffer(conn->pending), [this, conn, unread](error_code ec, std::size_t) {
    if (conn->closed) return;
    if (ec || !unread) return close(conn);
    linger(conn);
  });
}

void Server::Core::linger(const std::shared_ptr<Connection>& conn) {
  error_code ec;
  conn->socket.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close(conn);
  conn->dropped = 0;
  conn->arm(Clock::now() + std::chrono::seconds(1));
  struct Drop {
    Core* core;
    std::shared_ptr<Connection> conn;
    void operator()(error_code e, std::size_t n) {
      if (conn->closed) return;
      conn->dropped += n;
      if (e || conn->dropped >= 4 * 1024 * 1024) return core->close(conn);
      conn->socket.async_read_some(asio::buffer(conn->sink), Drop{core, conn});
    }
  };
  conn->socket.async_read_some(asio::buffer(conn->sink), Drop{this, conn});
}

void Server::Core::close(const std::shared_ptr<Connection>& conn) {
  if (conn->closed) return;
  conn->closed = true;
  conn->disarm();
  error_code ignored;
  conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
  conn->socket.close(ignored);
  release_charge(*conn);
  held.erase(conn);
  release_address(*conn);
  std::lock_guard lock(mutex);
  --open;
  ended.notify_all();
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
  if (auto at = platform::net::ipv4(address, port)) {
    // The platform's listener holds the port for itself alone: on some
    // systems the reuse option would let a second listener share it.
    bool in_use = false;
    auto listener = platform::net::listen(*at, {.backlog = asio::socket_base::max_listen_connections}, &in_use);
    if (!listener) return err(in_use ? std::string("Address already in use") : listener.error());
    core->acceptor.assign(endpoint.protocol(), static_cast<tcp::acceptor::native_handle_type>(listener->release()),
                          ec);
  } else {
    core->acceptor.open(endpoint.protocol(), ec);
    if (!ec) core->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) core->acceptor.bind(endpoint, ec);
    if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) return err(ec.message());
  core->port = core->acceptor.local_endpoint(ec).port();

  core->accept_next();
  Core* raw = core.get();
  try {
    core->io_thread = std::thread([raw] { raw->ioc.run(); });
  } catch (const std::system_error& e) {
    return err(e.what());
  }
  return std::unique_ptr<Server>(new Server(std::move(core)));
}

Server::Server(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return core_->port; }

void Server::stop() {
  std::call_once(core_->stop_once, [core = core_.get()] {
    {
      std::lock_guard lock(core->mutex);
      core->stopping = true;
    }
    core->work.notify_all();  // idle handler threads end
    asio::post(core->ioc, [core] {
      error_code ec;
      core->acceptor.close(ec);
      core->retry.cancel();
      auto held = core->held;
      for (const auto& conn : held) core->close(conn);
    });
    // With the acceptor and every held connection closed, the I/O thread runs
    // out of work and ends; handlers hand no connection back once stopping.
    if (core->io_thread.joinable()) core->io_thread.join();
  });
}

void Server::drain() {
  std::unique_lock lock(core_->mutex);
  core_->ended.wait(lock, [&] { return core_->open == 0; });
}

std::size_t Server::connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->open;
}

}  // namespace tarvo::http
