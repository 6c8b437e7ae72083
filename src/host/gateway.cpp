#include "host/gateway.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "host/beast.h"
#include "host/socket.h"
#include "http/framing.h"
#include "http/listener_core.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/system.h"

namespace tarvo {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace listener = tarvo::http;
using asio::ip::tcp;
using boost::beast::error_code;
using std::chrono::steady_clock;
namespace net = platform::net;
namespace files = platform::files;

namespace {

constexpr std::size_t kPiece = 64 * 1024;  // bodies move in pieces of this size

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- the gateway's own answers ----

using StringResponse = bhttp::response<bhttp::string_body>;

StringResponse json_reply(unsigned status, const json& body) {
  StringResponse res;
  res.version(11);
  res.result(status);
  res.set(bhttp::field::content_type, "application/json");
  res.set(bhttp::field::access_control_allow_origin, "*");
  res.set(bhttp::field::cache_control, "no-store");
  res.body() = dump_json(body);
  return res;
}

StringResponse not_found() { return json_reply(404, {{"message", "Not found"}}); }
StringResponse bad_request() { return json_reply(400, {{"message", "Bad request"}}); }
StringResponse too_large() { return json_reply(413, {{"message", "Too large"}}); }
StringResponse busy() { return json_reply(503, {{"message", "The gym PC is busy, try again."}, {"error", "pc_busy"}}); }
StringResponse no_answer(std::optional<std::string> detail) {
  json body = {{"message", "The gym PC server did not answer."}, {"error", "server"}};
  if (detail) body["detail"] = *detail;
  return json_reply(502, body);
}

// How the client's request wants its answer: the HTTP version to answer
// in, whether only the head is sent (HEAD), and whether the connection stays
// open afterwards.
struct Answer {
  unsigned version = 11;
  bool head = false;
  bool keep_alive = false;
};

// Writes a response; for a HEAD request only its head. False when the
// client could not be written to.
template <class Body>
bool send(TimedStream& stream, bhttp::response<Body>& res, const Answer& a) {
  res.version(a.version);
  res.keep_alive(a.keep_alive);
  error_code ec;
  if (a.head) {
    bhttp::response_serializer<Body> sr{res};
    bhttp::write_header(stream, sr, ec);
  } else {
    bhttp::write(stream, res, ec);
  }
  return !ec;
}

bool reply(TimedStream& stream, StringResponse res, const Answer& a) {
  res.version(a.version);
  res.prepare_payload();
  return send(stream, res, a);
}

// The whole text of a response that closes its connection.
std::string closing_text(StringResponse res) {
  res.keep_alive(false);
  res.prepare_payload();
  std::ostringstream os;
  os << res;
  return os.str();
}

// Answers a connection beyond the bound without a thread: 503 "pc_busy"
// written without waiting; the caller then closes it.
void answer_busy(net::Handle socket) {
  static const std::string text = closing_text(busy());
  char scratch[4096];
  (void)net::recv(socket, scratch, sizeof scratch, true);
  (void)net::send(socket, text.data(), text.size(), true);
  net::shutdown(socket, net::Shutdown::send);
}

// After an answer sent before the request was read to its end: stop
// sending, then read and drop what the client still sends, for a short
// while, so that closing doesn't reset the connection before the client has
// read the answer.
void linger_close(net::Handle fd) {
  net::shutdown(fd, net::Shutdown::send);
  auto deadline = steady_clock::now() + std::chrono::seconds(2);
  std::size_t dropped = 0;
  char scratch[65536];
  while (dropped < 64u * 1024 * 1024) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return;
    auto ready = net::wait_readable(fd, std::chrono::milliseconds(left));
    if (!ready || !*ready) return;
    net::Io io = net::recv(fd, scratch, sizeof scratch, true);
    if (io.failed() && net::would_block(io.error)) continue;
    if (io.failed() || io.bytes == 0) return;
    dropped += io.bytes;
  }
}

// ---- stored files ----

bool storage_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The body's file object for an open file (a descriptor or a handle, as
// the system's file type takes it).
template <class Native>
Native native_file(files::File::Handle h) {
  if constexpr (std::is_pointer_v<Native>) return reinterpret_cast<Native>(h);
  else return static_cast<Native>(h);
}

beast::file file_of(files::File f) {
  using Native = decltype(std::declval<beast::file&>().native_handle());
  beast::file out;
  out.native_handle(native_file<Native>(f.release()));
  return out;
}

bool serve_storage(TimedStream& stream, const GatewaySettings& s, const std::string& rest, std::string_view method,
                   const Answer& a) {
  auto relative = storage_relative_path(rest);
  if (!relative || (method != "GET" && method != "HEAD")) return reply(stream, not_found(), a);
  // Opened one part at a time without following any link, so no link inside
  // the folder can lead out of it; a regular file with one link only (a hard
  // link may name a file outside the folder).
  auto opened = files::open_beneath(s.public_dir, relative->generic_string());
  if (!opened) return reply(stream, not_found(), a);
  auto size = opened->size();
  if (!size) return reply(stream, not_found(), a);

  bhttp::response<bhttp::file_body> res;
  res.result(bhttp::status::ok);
  error_code ec;
  res.body().reset(file_of(std::move(opened).value()), ec);  // owned by the body from here on
  if (ec) return reply(stream, not_found(), a);
  res.set(bhttp::field::content_type, storage_content_type(relative->filename().string()));
  res.set(bhttp::field::cache_control, "public, max-age=86400");
  res.set(bhttp::field::access_control_allow_origin, "*");
  res.content_length(*size);
  stream.set_min_rate(s.options.min_rate, s.options.rate_window);
  bool sent = send(stream, res, a);
  stream.clear_min_rate();
  return sent;
}

// ---- checks on a request head ----

// A target the gateway can pass on as received: visible ASCII only.
bool sendable_target(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

// ---- a request body ----

// Small bodies are held in memory; larger ones go to an unnamed temporary
// file, so that a body reaches a worker only once it is complete and valid,
// and the gateway's memory doesn't grow with uploads.
struct Body {
  std::string memory;
  files::File file;  // the spool file, when spooled
  std::uint64_t size = 0;
};

files::File open_spool_file() {
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec);
  if (ec) return {};
  auto file = files::anonymous_file(dir);
  return file ? std::move(file).value() : files::File();
}

bool body_append(Body& b, const char* data, std::size_t n, std::size_t memory_limit) {
  b.size += n;
  if (!b.file.valid() && b.memory.size() + n <= memory_limit) {
    b.memory.append(data, n);
    return true;
  }
  if (!b.file.valid()) {
    b.file = open_spool_file();
    if (!b.file.valid() || !b.file.write_all(b.memory.data(), b.memory.size())) return false;
    std::string().swap(b.memory);
  }
  return b.file.write_all(data, n).ok();
}

// Sends the spooled body to the worker from its file.
bool send_spooled(net::Handle out, const files::File& file, std::uint64_t size, std::chrono::milliseconds timeout,
                  std::string& error) {
  std::uint64_t offset = 0;
  while (offset < size) {
    auto ready = net::wait_writable(out, timeout);
    if (!ready || !*ready) {
      error = ready ? net::error_text(net::timeout_error()) : ready.error();
      return false;
    }
    net::Io io = net::send_file(out, file.handle(), offset, static_cast<std::size_t>(size - offset));
    if (io.failed() && net::would_block(io.error)) continue;
    if (io.failed() || io.bytes == 0) {
      error = net::error_text(io.failed() ? io.error : net::broken_pipe_error());
      return false;
    }
  }
  return true;
}

// ---- passing a request to a worker ----

bool hop_by_hop_request_header(const std::string& name) {
  static const char* const skipped[] = {"te",         "expect",     "upgrade",        "forwarded",
                                        "connection", "keep-alive", "content-length", "transfer-encoding"};
  for (const char* s : skipped)
    if (name == s) return true;
  return name.rfind("x-forwarded-", 0) == 0 || name == "x-tarvo-gateway";
}

bool sendable_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool sendable_value(std::string_view value) {
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// The client answer's headers from a worker's: everything but the framing,
// the fields the worker's Connection header names, and the Host that PHP's
// built-in server adds to its answers.
template <class Fields>
void copy_upstream_headers(const Fields& from, bhttp::response_header<>& to) {
  const auto named = header_tokens(from, bhttp::field::connection);
  for (const auto& f : from) {
    const std::string name = lower(to_std(f.name_string()));
    if (name == "connection" || name == "transfer-encoding" || name == "content-length" || name == "keep-alive" ||
        name == "host" || std::find(named.begin(), named.end(), name) != named.end())
      continue;
    if (!sendable_name(to_std(f.name_string())) || !sendable_value(to_std(f.value()))) continue;
    to.insert(f.name_string(), f.value());
  }
}

// The worker index taken for one request, released once: as answered
// (warm, the next one chosen), or as failed (the last one chosen).
struct Release {
  WorkerPool& pool;
  std::size_t index;
  bool done = false;
  void operator()(bool answered = true) {
    if (!done) pool.release(index, answered);
    done = true;
  }
  void failed() { (*this)(false); }
  ~Release() { (*this)(); }
};

// The exchange with one worker, answering the client. True when the client
// connection can serve another request.
bool pass_to_worker(const GatewaySettings& s, TimedStream& client, const bhttp::request_header<>& req, Body& body,
                    const std::string& peer, Answer a, bool* streamed) {
  std::string client_ip;
  bool via_tunnel = false;
  if (auto it = req.find("CF-Connecting-IP"); it != req.end()) {
    client_ip = std::string(to_std(it->value()));
    via_tunnel = true;
  } else {
    client_ip = peer.empty() ? "127.0.0.1" : peer;
  }

  // The upstream head, built before a worker is taken.
  const std::string_view method = to_std(req.method_string());
  bhttp::request_header<> up;
  up.version(11);
  up.method_string(to_beast(method));
  up.target(req.target());
  const auto named = header_tokens(req, bhttp::field::connection);
  for (const auto& f : req) {
    const std::string name = lower(to_std(f.name_string()));
    if (hop_by_hop_request_header(name) || std::find(named.begin(), named.end(), name) != named.end()) continue;
    up.insert(f.name_string(), f.value());
  }
  up.insert("X-Forwarded-For", to_beast(client_ip));
  up.insert("X-Forwarded-Proto", via_tunnel ? "https" : "http");
  up.insert("X-Forwarded-Port", via_tunnel ? "443" : "47620");
  if (auto host = req.find(bhttp::field::host); host != req.end()) up.insert("X-Forwarded-Host", host->value());
  if (!s.options.secret.empty()) up.insert(kGatewaySecretHeader, to_beast(s.options.secret));
  up.set(bhttp::field::connection, "close");
  if (body.size > 0 || (method != "GET" && method != "HEAD" && method != "DELETE" && method != "OPTIONS"))
    up.set(bhttp::field::content_length, std::to_string(body.size));

  auto taken = s.pool->take(steady_clock::now() + s.options.worker_wait);
  if (!taken) return reply(client, busy(), a) && a.keep_alive;
  Release release{*s.pool, taken->index};

  auto connection = connect_loopback(taken->port, s.options.upstream_connect, true);
  if (!connection) {
    release.failed();
    return reply(client, no_answer(connection.error()), a) && a.keep_alive;
  }
  TimedStream us(connection->fd(), s.options.upstream_read, s.options.upstream_read);
  error_code ec;
  std::string error;
  if (!body.file.valid()) {
    // Head and body in one write.
    bhttp::request<bhttp::string_body> m{std::move(up), std::move(body.memory)};
    bhttp::request_serializer<bhttp::string_body> sr{m};
    bhttp::write(us, sr, ec);
  } else {
    bhttp::request<bhttp::empty_body> m{std::move(up)};
    bhttp::request_serializer<bhttp::empty_body> sr{m};
    bhttp::write_header(us, sr, ec);
    if (!ec && !send_spooled(us.fd(), body.file, body.size, s.options.upstream_read, error))
      ec = boost::asio::error::broken_pipe;
  }
  if (ec) {
    release.failed();
    return reply(client, no_answer(error.empty() ? ec.message() : error), a) && a.keep_alive;
  }

  beast::flat_buffer buffer;
  buffer.reserve(16 * 1024);  // a worker's head in one read, not in pieces of 512 bytes
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.header_limit(1024 * 1024);
  parser.body_limit(kNoBodyLimit);
  if (method == "HEAD") parser.skip(true);
  bhttp::read_header(us, buffer, parser, ec);
  if (ec) {
    release.failed();
    return reply(client, no_answer(ec.message()), a) && a.keep_alive;
  }
  bhttp::response_header<> head;
  head.result(parser.get().result_int());
  head.reason(parser.get().reason());
  copy_upstream_headers(parser.get(), head);
  const auto upstream_length = parser.content_length();

  // Reads the next piece of the answer body and appends it to `into`;
  // false on failure.
  char scratch[kPiece];
  auto read_piece = [&](std::string& into, std::size_t room) {
    room = std::min(room, kPiece);
    parser.get().body().data = scratch;
    parser.get().body().size = room;
    bhttp::read(us, buffer, parser, ec);
    if (ec == bhttp::error::need_buffer) ec = {};
    into.append(scratch, room - parser.get().body().size);
    return !ec;
  };

  // An answer up to memory_body is read whole, the worker released, and the
  // answer sent with its length.
  std::string first;
  while (!parser.is_done() && first.size() < s.options.memory_body)
    if (!read_piece(first, std::min(kPiece, s.options.memory_body - first.size() + 1))) {
      release.failed();
      return reply(client, no_answer(std::nullopt), a) && a.keep_alive;
    }
  if (parser.is_done()) {
    release();
    StringResponse res{std::move(head), std::move(first)};
    if (a.head) {
      if (upstream_length) res.content_length(*upstream_length);
      return send(client, res, a) && a.keep_alive;
    }
    return reply(client, std::move(res), a) && a.keep_alive;
  }

  // A larger answer is relayed in pieces: with the worker's length when it
  // gave one, else chunked, else (HTTP/1.0) delimited by closing.
  *streamed = true;
  bhttp::response<bhttp::empty_body> res{std::move(head)};
  bool chunked = false;
  if (upstream_length) {
    res.content_length(*upstream_length);
  } else if (a.version >= 11) {
    res.chunked(true);
    chunked = true;
  } else {
    a.keep_alive = false;
  }
  res.version(a.version);
  res.keep_alive(a.keep_alive);
  client.set_min_rate(s.options.min_rate, s.options.rate_window);
  bhttp::response_serializer<bhttp::empty_body> sr{res};
  error_code cec;
  bhttp::write_header(client, sr, cec);
  auto relay = [&](const std::string& piece) {
    if (piece.empty()) return;
    if (chunked) boost::asio::write(client, bhttp::make_chunk(boost::asio::buffer(piece)), cec);
    else boost::asio::write(client, boost::asio::buffer(piece), cec);
  };
  if (!cec) relay(first);
  std::string().swap(first);
  std::string piece;
  while (!cec && !parser.is_done()) {
    piece.clear();
    if (!read_piece(piece, kPiece)) {
      // The answer can't be completed: the client sees it cut short.
      release.failed();
      return false;
    }
    relay(piece);
  }
  release();
  if (!cec && chunked) boost::asio::write(client, bhttp::make_chunk_last(), cec);
  client.clear_min_rate();
  return !cec && parser.is_done() && a.keep_alive;
}

// ---- the gateway ----

// Body bytes received on the loop and not yet handed to a request slot, all
// connections together.
struct PendingBodies {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> memory{0};  // of them, held in memory
};

// One client connection, a stream of the event loop. While its request is
// served it has no operation on the loop, and the serving thread uses its
// socket directly; the stream keeps owning it throughout, so the connection
// goes back to the loop for its next head without being taken off and put
// on again.
struct Conn {
  std::optional<beast::tcp_stream> stream;
  std::optional<listener::RequestReader> reader;
  std::string peer;
  listener::ListenerBounds* bounds = nullptr;  // counts this connection as open

  // Ends a wait for the client's bytes at the reader's deadline by
  // cancelling it, so that the connection stays open for an answer.
  // `arm` tells a wait that is no longer current.
  std::optional<asio::steady_timer> timer;
  std::uint64_t arm = 0;
  bool timed_out = false;
  std::unique_ptr<char[]> scratch;  // what the client sends after a refusal is dropped here

  // The body, received on the loop before the request takes a slot.
  bool body_read = false;
  Body body;
  PendingBodies* pending = nullptr;
  std::uint64_t pending_bytes = 0;  // counted in *pending
  std::uint64_t pending_memory = 0;

  // Stops counting this connection's body as pending (it is being served,
  // or the connection ends).
  void unpend() {
    if (!pending) return;
    pending->bytes.fetch_sub(pending_bytes);
    pending->memory.fetch_sub(pending_memory);
    pending_bytes = pending_memory = 0;
  }
  ~Conn() {
    unpend();
    if (bounds) bounds->close_connection();
  }
};

// The rules the gateway reads its requests by.
listener::ReadRules gateway_read_rules(const GatewayOptions& o) {
  listener::ReadRules rules;
  rules.max_head_bytes = 64 * 1024;
  rules.max_body_bytes = kMaxRequestBody;
  rules.head_timeout = o.head_timeout;
  rules.idle_timeout = o.idle_timeout;
  rules.idle_covers_head = true;
  rules.body_pace = listener::Pace{listener::Pace::Kind::windows, o.min_rate, o.rate_window};
  rules.answer_late_head = false;
  rules.head_too_large_status = 400;
  rules.answer_failed_body = false;
  return rules;
}

// The event loop runs on a bounded set of threads. A thread that completes
// a request head serves that request itself, blocking, while another
// thread of the set goes on running the loop; so a request costs no hand-off
// between threads, and at least kSpare threads are always left to run the
// loop (accepting, reading heads, refusing). The set grows on demand up to
// max_connections serving threads plus the spares, and threads beyond the
// spares end once idle.
class Gateway : public std::enable_shared_from_this<Gateway> {
 public:
  Gateway(const GatewayServer& server, GatewaySettings settings)
      : settings_(std::move(settings)),
        rules_(gateway_read_rules(settings_.options)),
        bounds_(listener::ListenerBounds::Limits{settings_.options.max_open, 0, SIZE_MAX, UINT64_MAX}) {
    error_code ec;
    if (auto own = net::duplicate(server.listen_fd()))
      acceptor_.assign(tcp::v4(), static_cast<tcp::socket::native_handle_type>(own->release()), ec);
  }

  // The accept thread: starts the loop's threads, then waits until the
  // server is unblocked and stops the loop. Requests being served finish on
  // their own threads.
  void run(const GatewayServer& server) {
    accept();
    {
      std::lock_guard lock(threads_mutex_);
      for (std::size_t i = 0; i < kSpare; ++i)
        if (!spawn_locked()) break;
    }
    while (!server.unblocked()) {
      auto woken = net::wait_readable(server.wake_fd(), std::chrono::milliseconds(-1));
      if (!woken || *woken) break;
    }
    {
      std::lock_guard lock(stop_mutex_);
      stopped_ = true;
    }
    // The acceptor is closed on the loop (it is not safe to close it from
    // here while an accept is pending), then the loop stops; the listening
    // socket is given up before this thread ends.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::post(io_, [this, closed] {
      error_code ec;
      acceptor_.close(ec);
      closed->set_value();
    });
    if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      // No loop thread could run it: none was ever started.
      error_code ec;
      acceptor_.close(ec);
    }
    work_.reset();
    io_.stop();
  }

 private:
  static constexpr std::size_t kSpare = 1;

  // Starts one more loop thread (threads_mutex_ held). False when the
  // system refused.
  bool spawn_locked() {
    try {
      std::thread([self = shared_from_this()] { self->loop_thread(); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++threads_;
    return true;
  }

  void loop_thread() {
    while (!io_.stopped()) {
      io_.run_one();
      std::lock_guard lock(threads_mutex_);
      if (threads_ - serving_ > kSpare + 1) break;  // more idle threads than needed
    }
    std::lock_guard lock(threads_mutex_);
    --threads_;
  }

  void accept() {
    // Each connection on a strand of its own, so that its timer and its
    // reads never run at once.
    acceptor_.async_accept(asio::make_strand(io_), peer_, [this](error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      std::string peer = ec ? std::string() : peer_.address().to_string();
      accept();  // first: this thread may go on to serve the connection just accepted
      if (!ec) admit(std::move(socket), std::move(peer));
    });
  }

  void admit(tcp::socket socket, std::string peer) {
    if (!bounds_.admit(peer)) {
      answer_busy(static_cast<net::Handle>(socket.native_handle()));
      return;  // closed with `socket`
    }
    auto c = std::make_shared<Conn>();
    c->bounds = &bounds_;
    error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    c->peer = std::move(peer);
    socket.non_blocking(true, ec);  // read without waiting, here and on the serving thread
    c->stream.emplace(std::move(socket));
    c->timer.emplace(c->stream->get_executor());
    c->reader.emplace(rules_);
    c->reader->begin(steady_clock::now(), false);
    // A client sends its request as soon as it is connected, so its head has
    // usually arrived by now: read at once, it is served on this thread. A
    // read started on the loop would complete through a posted handler,
    // which another loop thread picks up: a hand-off between threads on the
    // path of every request.
    pump(std::move(c));
  }

  // The body's pieces as they arrive, into the connection's body.
  class PendingSink final : public listener::BodySink {
   public:
    PendingSink(Gateway& gateway, Conn& c) : gateway_(gateway), c_(c) {}
    std::optional<unsigned> take(std::string_view piece, bool) override {
      if (gateway_.append_pending(c_, piece) != Appended::ok) return 503;
      return std::nullopt;
    }

   private:
    Gateway& gateway_;
    Conn& c_;
  };

  // Reads what the connection holds now, without waiting, and goes on with
  // what the reader makes of it.
  void pump(std::shared_ptr<Conn> c) {
    listener::SocketTransport transport(static_cast<net::Handle>(c->stream->socket().native_handle()));
    PendingSink sink(*this, *c);
    const listener::Step step = c->reader->pump(transport, steady_clock::now(), &sink);
    on_step(std::move(c), step);
  }

  void on_step(std::shared_ptr<Conn> c, listener::Step step) {
    switch (step.kind) {
      case listener::Step::more: return wait_read(std::move(c));
      case listener::Step::head: return on_head(std::move(c));
      case listener::Step::complete: c->body_read = true; return take_slot(std::move(c));
      case listener::Step::refuse: return refuse(std::move(c), answer_for(step.status));
      case listener::Step::gone: return;  // the connection closes with `c`
    }
  }

  static StringResponse answer_for(unsigned status) {
    if (status == 413) return too_large();
    if (status == 503) return busy();
    return bad_request();
  }

  // Waits on the loop for the client's next bytes, until the reader's
  // deadline.
  void wait_read(std::shared_ptr<Conn> c) {
    c->timed_out = false;
    c->timer->expires_at(c->reader->deadline());
    c->timer->async_wait([weak = std::weak_ptr<Conn>(c), arm = ++c->arm](error_code ec) {
      auto c = weak.lock();
      if (ec || !c || c->arm != arm) return;
      c->timed_out = true;
      c->stream->socket().cancel(ec);
    });
    auto& socket = c->stream->socket();
    socket.async_wait(tcp::socket::wait_read, [this, c = std::move(c)](error_code ec) mutable {
      ++c->arm;  // the wait is over
      c->timer->cancel();
      if (c->timed_out) return on_step(std::move(c), c->reader->expire(steady_clock::now()));
      if (ec) return;  // the connection closes with `c`
      pump(std::move(c));
    });
  }

  void read_head(std::shared_ptr<Conn> c) {
    c->reader->begin(steady_clock::now(), true);
    pump(std::move(c));
  }

  void on_head(std::shared_ptr<Conn> c) {
    if (c->reader->is_done() || !for_a_worker(c->reader->head())) return take_slot(std::move(c));
    receive_body(std::move(c));
  }

  // Whether a request goes to a worker with its body: well framed, with a
  // target that can be passed on, and not one the gateway answers itself.
  static bool for_a_worker(const bhttp::request_header<>& head) {
    const std::string target(to_std(head.target()));
    if (!well_framed(head) || !sendable_target(target)) return false;
    const std::string path = target.substr(0, target.find('?'));
    return path != "/api/health" && path.rfind("/storage/", 0) != 0;
  }

  // ---- receiving a body on the loop ----

  void receive_body(std::shared_ptr<Conn> c) {
    c->pending = &pending_;
    c->stream->expires_never();
    if (!c->reader->wants_continue()) return start_body(std::move(c));
    // A length over the cap is refused before the client is asked to send.
    if (auto length = c->reader->content_length(); length && *length > kMaxRequestBody)
      return refuse(std::move(c), too_large());
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    auto& stream = *c->stream;
    asio::async_write(stream, asio::buffer(kContinue, sizeof kContinue - 1),
                      [this, c = std::move(c)](error_code ec, std::size_t) mutable {
                        if (!ec) start_body(std::move(c));
                      });
  }

  void start_body(std::shared_ptr<Conn> c) {
    const listener::Step step = c->reader->read_body(steady_clock::now());
    if (step.kind != listener::Step::more) return on_step(std::move(c), step);
    pump(std::move(c));
  }

  enum class Appended { ok, busy, no_spool };

  // Adds the piece just received to the connection's body: in memory while
  // the body is small and the loop's memory share allows, else spooled.
  Appended append_pending(Conn& c, std::string_view piece) {
    const std::size_t n = piece.size();
    const GatewayOptions& o = settings_.options;
    if (pending_.bytes.fetch_add(n) + n > o.pending_bytes) {
      pending_.bytes.fetch_sub(n);
      return Appended::busy;
    }
    c.pending_bytes += n;
    const bool memory_room = pending_.memory.load() + n <= o.pending_memory;
    const std::size_t before = c.body.memory.size();
    if (!body_append(c.body, piece.data(), n, memory_room ? o.memory_body : 0)) return Appended::no_spool;
    const std::size_t after = c.body.memory.size();
    if (after >= before) {
      pending_.memory.fetch_add(after - before);
      c.pending_memory += after - before;
    } else {  // spooled: the memory went to the file
      pending_.memory.fetch_sub(c.pending_memory);
      c.pending_memory = 0;
    }
    return Appended::ok;
  }

  // A complete request (head, and the body when it was received here)
  // takes a request slot and is served on this thread.
  void take_slot(std::shared_ptr<Conn> c) {
    {
      std::lock_guard lock(threads_mutex_);
      if (serving_ >= settings_.options.max_connections) return refuse(std::move(c), busy());
      ++serving_;
      // This thread is about to block: keep enough others on the loop.
      while (threads_ - serving_ < kSpare && spawn_locked()) {
      }
      if (threads_ - serving_ == 0) {  // none could be started
        --serving_;
        return refuse(std::move(c), busy());
      }
    }
    c->stream->expires_never();
    c->unpend();
    serve(std::move(c));
    std::lock_guard lock(threads_mutex_);
    --serving_;
  }

  // Answers and closes a connection from the event loop, then drops what the
  // client still sends for a moment so it reads the answer before the close.
  void refuse(std::shared_ptr<Conn> c, StringResponse res) {
    auto text = std::make_shared<std::string>(closing_text(std::move(res)));
    c->stream->expires_after(std::chrono::seconds(5));
    auto& stream = *c->stream;
    asio::async_write(stream, asio::buffer(*text), [this, c, text](error_code ec, std::size_t) mutable {
      if (ec) return;
      c->stream->socket().shutdown(tcp::socket::shutdown_send, ec);
      c->stream->expires_after(std::chrono::seconds(2));
      drain(std::move(c));
    });
  }

  void drain(std::shared_ptr<Conn> c) {
    auto& stream = *c->stream;
    if (!c->scratch) c->scratch.reset(new char[kPiece]);
    stream.async_read_some(asio::buffer(c->scratch.get(), kPiece), [this, c](error_code ec, std::size_t) mutable {
      if (!ec) drain(std::move(c));
    });
  }

  // Serves the request whose head was read, then puts a kept-alive
  // connection back on the loop for its next head.
  void serve(std::shared_ptr<Conn> c) {
    bool large = false;
    bool keep = handle(*c, &large);
    c->body_read = false;
    c->body = Body();
    if (large) platform::release_free_memory();  // give the pieces' memory back to the system
    if (!keep) return;
    {
      std::lock_guard lock(stop_mutex_);
      if (stopped_) return;
    }
    read_head(std::move(c));
  }

  // One request; true when the connection stays open for another.
  bool handle(Conn& c, bool* large) {
    const GatewayOptions& o = settings_.options;
    const auto fd = static_cast<net::Handle>(c.stream->socket().native_handle());
    TimedStream stream(fd, o.client_timeout, o.client_timeout);
    auto& hp = *c.reader;
    if (c.body_read) {
      // The body was received on the loop, complete and well framed.
      const auto& req = hp.head();
      Answer a;
      a.version = req.version() == 10 ? 10 : 11;
      a.head = req.method_string() == "HEAD";
      a.keep_alive = hp.keep_alive();
      if (c.body.file.valid()) *large = true;
      return pass_to_worker(settings_, stream, req, c.body, c.peer, a, large);
    }
    const bhttp::request_header<>& head_req = hp.head();
    Answer a;
    a.version = head_req.version() == 10 ? 10 : 11;
    const std::string method(to_std(head_req.method_string()));
    a.head = method == "HEAD";
    const std::string target(to_std(head_req.target()));

    if (!well_framed(head_req) || !sendable_target(target)) {
      a.keep_alive = hp.keep_alive() && hp.is_done();
      bool sent = reply(stream, bad_request(), a);
      if (sent && !a.keep_alive) linger_close(fd);
      return sent && a.keep_alive;
    }

    const std::string path = target.substr(0, target.find('?'));
    if (path == "/api/health" || path.rfind("/storage/", 0) == 0) {
      // No body is read: a request with one can't be followed by another.
      a.keep_alive = hp.keep_alive() && hp.is_done();
      bool sent = path == "/api/health" ? reply(stream, json_reply(200, health_body(settings_.version)), a)
                                        : serve_storage(stream, settings_, path.substr(9), method, a);
      if (sent && !a.keep_alive && !hp.is_done()) linger_close(fd);
      return sent && a.keep_alive;
    }

    // A request with a body for a worker had it received on the loop.
    if (!hp.is_done()) {
      if (reply(stream, bad_request(), a)) linger_close(fd);
      return false;
    }
    a.keep_alive = hp.keep_alive();
    Body body;
    return pass_to_worker(settings_, stream, head_req, body, c.peer, a, large);
  }

  const GatewaySettings settings_;
  const listener::ReadRules rules_;
  listener::ListenerBounds bounds_;
  PendingBodies pending_;
  std::mutex stop_mutex_;
  bool stopped_ = false;
  std::mutex threads_mutex_;
  std::size_t threads_ = 0;  // loop threads
  std::size_t serving_ = 0;  // of them, serving a request
  // Last, so that the connections its handlers hold go before the rest.
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  tcp::acceptor acceptor_{io_};
  tcp::endpoint peer_;  // of the connection being accepted
};

}  // namespace

// ---- public parts ----

json health_body(const std::string& version) {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return json{{"app", "tarvo"}, {"server", "gym-pc"}, {"version", version}, {"now", ms < 0 ? 0 : ms}};
}

const char* storage_content_type(const std::string& name) {
  auto dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : lower(name.substr(dot + 1));
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "pdf") return "application/pdf";
  return "application/octet-stream";
}

std::optional<fs::path> storage_relative_path(const std::string& rest) {
  fs::path out;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part[0] == '.' || !std::all_of(part.begin(), part.end(), storage_char)) return std::nullopt;
    out /= part;
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

GatewayServer::~GatewayServer() = default;

Result<std::shared_ptr<GatewayServer>> GatewayServer::listen(std::uint16_t port, bool* address_in_use) {
  TRY(socket, net::listen(net::loopback(port), net::ListenOptions{1024, true, false}, address_in_use));
  TRY(bound, net::local_address(socket.handle()));
  TRY(waker, net::Waker::make());
  return std::shared_ptr<GatewayServer>(new GatewayServer(std::move(socket), std::move(waker), bound.port()));
}

void GatewayServer::unblock() {
  unblocked_ = true;
  waker_.wake();
}

std::thread spawn_gateway_thread(std::shared_ptr<GatewayServer> server, std::shared_ptr<WorkerPool> pool,
                                 fs::path public_dir, std::string version, GatewayOptions options) {
  GatewaySettings settings{std::move(pool), std::move(public_dir), std::move(version), options};
  auto gateway = std::make_shared<Gateway>(*server, std::move(settings));
  return std::thread([server = std::move(server), gateway = std::move(gateway)]() mutable {
    gateway->run(*server);
    gateway.reset();
    server.reset();
  });
}

}  // namespace tarvo
