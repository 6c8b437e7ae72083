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
#include "http/listener_core.h"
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

Pace pace_of(const Limits& limits) {
  return Pace{Pace::Kind::allowance, limits.min_transfer_rate, limits.transfer_grace};
}

// The time that `bytes` may take at the minimum rate, after the grace time.
Clock::duration transfer_allowance(const Limits& limits, std::size_t bytes) { return pace_of(limits).allowance(bytes); }

ReadRules read_rules(const Limits& limits) {
  ReadRules rules;
  rules.max_head_bytes = limits.max_header_bytes;
  rules.max_body_bytes = limits.max_body_bytes;
  rules.head_timeout = limits.head_timeout;
  rules.idle_timeout = limits.idle_timeout;
  rules.request_timeout = limits.read_timeout;
  rules.body_pace = pace_of(limits);
  return rules;
}

// The text of the server's own plain answers.
std::string_view refusal_text(unsigned status) {
  switch (status) {
    case 408: return "Request timeout";
    case 413: return "Payload too large";
    case 431: return "Request header too large";
    case 503: return "Busy";
    default: return "Bad request";
  }
}

std::string plain_answer(unsigned status) { return closing_answer(status, "text/plain", refusal_text(status)); }

void refuse(tcp::socket& socket) {
  static const std::string busy = plain_answer(503);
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
  RequestReader reader;
  std::string body;  // of the request being read
  std::string peer;
  bool first = true;
  bool timed_out = false;
  bool closed = false;
  bool address_released = false;  // under the core's mutex
  std::uint64_t timer_generation = 0;
  std::uint64_t charged = 0;  // body bytes counted against max_total_body_bytes
  std::string pending;        // (the rest of) an answer written by the I/O thread
  std::array<char, 4096> sink{};
  std::size_t dropped = 0;

  Connection(Server::Core* c, tcp::socket s, const ReadRules& rules)
      : core(c), socket(std::move(s)), timer(socket.get_executor()), reader(rules) {}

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
  ReadRules rules;
  std::optional<ListenerBounds> bounds;
  Handler handler;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retry{ioc};
  std::uint16_t port = 0;
  std::thread io_thread;
  std::once_flag stop_once;

  std::mutex mutex;
  std::condition_variable ended;
  bool stopping = false;  // under mutex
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
  void pump(const std::shared_ptr<Connection>& conn);
  void on_step(const std::shared_ptr<Connection>& conn, Step step);
  void wait_read(const std::shared_ptr<Connection>& conn);
  void head_read(const std::shared_ptr<Connection>& conn);
  void dispatch(const std::shared_ptr<Connection>& conn);
  void serve(const std::shared_ptr<Connection>& conn);
  void work_on(std::shared_ptr<Connection> conn);
  void take_back(const std::shared_ptr<Connection>& conn, bool keep);
  // Stops counting the connection against its address's bound.
  void release_address(Connection& conn);
  void release_charge(Connection& conn);
  // Writes a plain answer from the I/O thread, then closes the connection;
  // `unread`: the request was not read to its end, so drain what the client
  // still sends for a moment, lest closing reset the connection before the
  // client has read the answer.
  void fail(const std::shared_ptr<Connection>& conn, unsigned status, bool unread);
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
      : core_(core),
        conn_(conn),
        request_(std::move(request)),
        version_(version),
        head_(head),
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
        if (iequals(h.name, "content-length") || iequals(h.name, "transfer-encoding") || iequals(h.name, "connection"))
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
  if (is_stopping() || !bounds->admit(peer)) {
    refuse(socket);
    return;
  }
  auto conn = std::make_shared<Connection>(this, std::move(socket), rules);
  conn->peer = std::move(peer);
  held.insert(conn);
  begin_request(conn);
}

namespace {

// Keeps the body of the request being read, and counts a chunked body
// against the bound of body bytes as it grows.
class ConnectionBody final : public BodySink {
 public:
  ConnectionBody(ListenerBounds& bounds, Connection& conn) : bounds_(bounds), conn_(conn) {}
  std::optional<unsigned> take(std::string_view piece, bool length_known) override {
    conn_.body.append(piece);
    if (!length_known && !bounds_.charge(conn_.charged, conn_.body.size())) return 503;
    return std::nullopt;
  }

 private:
  ListenerBounds& bounds_;
  Connection& conn_;
};

}  // namespace

void Server::Core::begin_request(const std::shared_ptr<Connection>& conn) {
  conn->body.clear();
  conn->reader.begin(Clock::now(), !conn->first);
  conn->first = false;
  pump(conn);
}

void Server::Core::pump(const std::shared_ptr<Connection>& conn) {
  SocketTransport transport(static_cast<net::Handle>(conn->socket.native_handle()));
  ConnectionBody body(*bounds, *conn);
  on_step(conn, conn->reader.pump(transport, Clock::now(), &body));
}

void Server::Core::on_step(const std::shared_ptr<Connection>& conn, Step step) {
  switch (step.kind) {
    case Step::more: return wait_read(conn);
    case Step::head: return head_read(conn);
    case Step::complete: return dispatch(conn);
    case Step::refuse: return fail(conn, step.status, step.unread);
    case Step::gone: return close(conn);
  }
}

// Waits for the client's next bytes, until the reader's deadline.
void Server::Core::wait_read(const std::shared_ptr<Connection>& conn) {
  conn->arm(conn->reader.deadline());
  conn->socket.async_wait(tcp::socket::wait_read, [this, conn](error_code ec) {
    if (conn->closed) return;
    if (conn->timed_out) return on_step(conn, conn->reader.expire(Clock::now()));
    if (ec) return close(conn);
    pump(conn);
  });
}

void Server::Core::head_read(const std::shared_ptr<Connection>& conn) {
  auto& reader = conn->reader;
  if (auto refused = reader.judge_head()) return on_step(conn, *refused);
  if (auto length = reader.content_length(); length && !bounds->charge(conn->charged, *length))
    return fail(conn, 503, true);
  if (reader.is_done()) return dispatch(conn);

  if (reader.wants_continue()) {
    static const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
    conn->arm(std::min(Clock::now() + limits.write_timeout, reader.request_deadline()));
    asio::async_write(conn->socket, asio::buffer(go_on), [this, conn](error_code e, std::size_t) {
      if (conn->closed) return;
      if (e) return close(conn);
      Step step = conn->reader.read_body(Clock::now());
      if (step.kind != Step::more) return on_step(conn, step);
      pump(conn);
    });
    return;
  }
  Step step = reader.read_body(Clock::now());
  if (step.kind != Step::more) return on_step(conn, step);
  pump(conn);
}

void Server::Core::release_address(Connection& conn) {
  {
    std::lock_guard lock(mutex);
    if (conn.address_released) return;
    conn.address_released = true;
  }
  bounds->release_address(conn.peer);
}

void Server::Core::release_charge(Connection& conn) { bounds->discharge(conn.charged); }

void Server::Core::dispatch(const std::shared_ptr<Connection>& conn) {
  conn->disarm();
  if (is_stopping()) return close(conn);
  // The request was read to its end: nothing is left unread.
  if (!bounds->start_serving()) return fail(conn, 503, false);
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
      --workers;
    }
    bounds->stop_serving();
    held.insert(conn);
    fail(conn, 503, false);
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
  const auto& message = conn->reader.head();
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message)
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  request.body = std::move(conn->body);
  conn->body = std::string();
  request.peer_ip = conn->peer;
  bool head = message.method() == bhttp::verb::head;
  bool keep = conn->reader.keep_alive() && !is_stopping();
  unsigned version = message.version();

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
  bounds->stop_serving();
  {
    std::lock_guard lock(mutex);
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
  bounds->close_connection();
  { std::lock_guard lock(mutex); }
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

void Server::Core::fail(const std::shared_ptr<Connection>& conn, unsigned status, bool unread) {
  release_charge(*conn);
  release_address(*conn);
  conn->pending = plain_answer(status);
  conn->arm(Clock::now() +
            std::min<Clock::duration>(limits.write_timeout, transfer_allowance(limits, conn->pending.size())));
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
  bounds->close_connection();
  { std::lock_guard lock(mutex); }
  ended.notify_all();
}

Result<std::unique_ptr<Server>> Server::start(const std::string& address, std::uint16_t port, Limits limits,
                                              Handler handler) {
  auto core = std::make_shared<Core>();
  core->limits = limits;
  core->rules = read_rules(limits);
  core->bounds.emplace(ListenerBounds::Limits{limits.max_open_connections, core->per_address_bound(),
                                              limits.max_connections, limits.max_total_body_bytes});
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
    core->acceptor.assign(endpoint.protocol(), static_cast<tcp::acceptor::native_handle_type>(listener->release()), ec);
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
  core_->ended.wait(lock, [&] { return core_->bounds->open() == 0; });
}

std::size_t Server::connections() const { return core_->bounds->open(); }

}  // namespace tarvo::http
