#include "host/gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <system_error>

#include "host/beast.h"
#include "host/socket.h"

namespace tarvo {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using boost::beast::error_code;
using std::chrono::steady_clock;

namespace {

std::string os_text(int code) { return std::system_category().message(code); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// ---- the gateway's own answers ----

using StringResponse = http::response<http::string_body>;

StringResponse json_reply(unsigned status, const json& body) {
  StringResponse res;
  res.version(11);
  res.result(status);
  res.set(http::field::content_type, "application/json");
  res.set(http::field::access_control_allow_origin, "*");
  res.set(http::field::cache_control, "no-store");
  res.body() = dump_json(body);
  return res;
}

StringResponse not_found() { return json_reply(404, {{"message", "Not found"}}); }
StringResponse bad_request() { return json_reply(400, {{"message", "Bad request"}}); }
StringResponse too_large() { return json_reply(413, {{"message", "Too large"}}); }
StringResponse busy() {
  return json_reply(503, {{"message", "The gym PC is busy, try again."}, {"error", "pc_busy"}});
}
StringResponse no_answer(std::optional<std::string> detail) {
  json body = {{"message", "The gym PC server did not answer."}, {"error", "server"}};
  if (detail) body["detail"] = *detail;
  return json_reply(502, body);
}

// Writes a response; for a HEAD request only its head. False when the
// client could not be written to.
template <class Body>
bool send(TimedStream& stream, http::response<Body>& res, bool head, bool keep_alive) {
  res.keep_alive(keep_alive);
  error_code ec;
  if (head) {
    http::response_serializer<Body> sr{res};
    http::write_header(stream, sr, ec);
  } else {
    http::write(stream, res, ec);
  }
  return !ec;
}

bool reply(TimedStream& stream, StringResponse res, bool head, bool keep_alive) {
  res.prepare_payload();
  return send(stream, res, head, keep_alive);
}

// Answers a connection beyond the bound without a thread: 503 "pc_busy"
// written without waiting, then closed.
void answer_busy_and_close(int fd) {
  StringResponse res = busy();
  res.keep_alive(false);
  res.prepare_payload();
  std::ostringstream os;
  os << res;
  const std::string text = os.str();
  char scratch[4096];
  (void)::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
  (void)::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// After an answer sent before the request was read to its end: stop
// sending, then read and drop what the client still sends, for a short
// while, so that closing doesn't reset the connection before the client has
// read the answer.
void linger_close(int fd) {
  ::shutdown(fd, SHUT_WR);
  auto deadline = steady_clock::now() + std::chrono::seconds(2);
  std::size_t dropped = 0;
  char scratch[65536];
  while (dropped < 64u * 1024 * 1024) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    dropped += static_cast<std::size_t>(n);
  }
}

// ---- stored files ----

bool storage_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// Opens the file under `root` without following any symbolic link, so no
// link inside the folder can lead out of it. -1 when it is not a regular
// file reached that way.
int open_stored_file(const fs::path& root, const fs::path& relative, off_t* size) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::vector<std::string> parts;
  for (const auto& p : relative) parts.push_back(p.string());
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (next < 0) return -1;
    dir = next;
  }
  int fd = ::openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  ::close(dir);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *size = st.st_size;
  return fd;
}

bool serve_storage(TimedStream& stream, const GatewaySettings& s, const std::string& rest, std::string_view method,
                   bool keep_alive) {
  auto relative = storage_relative_path(rest);
  const bool head = method == "HEAD";
  if (!relative || (method != "GET" && !head)) return reply(stream, not_found(), head, keep_alive);
  off_t size = 0;
  int fd = open_stored_file(s.public_dir, *relative, &size);
  if (fd < 0) return reply(stream, not_found(), head, keep_alive);

  http::response<http::file_body> res;
  res.version(11);
  res.result(http::status::ok);
  error_code ec;
  boost::beast::file_posix file;
  file.native_handle(fd);  // owned by the body from here on
  res.body().reset(std::move(file), ec);
  if (ec) return reply(stream, not_found(), head, keep_alive);
  res.set(http::field::content_type, storage_content_type(relative->filename().string()));
  res.set(http::field::cache_control, "public, max-age=86400");
  res.set(http::field::access_control_allow_origin, "*");
  res.content_length(static_cast<std::uint64_t>(size));
  return send(stream, res, head, keep_alive);
}

// ---- passing a request to a worker ----

bool hop_by_hop_request_header(const std::string& name) {
  static const char* const skipped[] = {"te",         "expect",         "upgrade",          "forwarded",
                                        "connection", "keep-alive",     "content-length", "transfer-encoding"};
  for (const char* s : skipped)
    if (name == s) return true;
  return name.rfind("x-forwarded-", 0) == 0;
}

bool sendable_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

bool sendable_value(std::string_view value) {
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

template <class Fields>
void copy_upstream_headers(const Fields& from, StringResponse& to) {
  for (const auto& f : from) {
    const std::string name = lower(to_std(f.name_string()));
    if (name == "connection" || name == "transfer-encoding" || name == "content-length" || name == "keep-alive")
      continue;
    if (!sendable_name(to_std(f.name_string())) || !sendable_value(to_std(f.value()))) continue;
    to.insert(f.name_string(), f.value());
  }
}

// The exchange with one worker. The worker index is released on every path.
StringResponse pass_to_worker(const GatewaySettings& s, const http::request<http::string_body>& req,
                              std::string body, const std::string& peer, bool* head_length_known,
                              std::uint64_t* head_length) {
  std::string client_ip;
  bool via_tunnel = false;
  if (auto it = req.find("CF-Connecting-IP"); it != req.end()) {
    client_ip = std::string(to_std(it->value()));
    via_tunnel = true;
  } else {
    client_ip = peer.empty() ? "127.0.0.1" : peer;
  }

  auto taken = s.pool->take(steady_clock::now() + s.options.worker_wait);
  if (!taken) return busy();
  struct Release {
    WorkerPool& pool;
    std::size_t index;
    bool done = false;
    void operator()() {
      if (!done) pool.release(index);
      done = true;
    }
    ~Release() { (*this)(); }
  } release{*s.pool, taken->index};

  const std::string_view method = to_std(req.method_string());
  http::request<http::string_body> up;
  up.version(11);
  up.method_string(to_beast(method));
  up.target(req.target());
  for (const auto& f : req) {
    if (hop_by_hop_request_header(lower(to_std(f.name_string())))) continue;
    up.insert(f.name_string(), f.value());
  }
  up.insert("X-Forwarded-For", to_beast(client_ip));
  up.insert("X-Forwarded-Proto", via_tunnel ? "https" : "http");
  up.insert("X-Forwarded-Port", via_tunnel ? "443" : "47620");
  if (auto host = req.find(http::field::host); host != req.end()) up.insert("X-Forwarded-Host", host->value());
  up.keep_alive(false);
  if (!body.empty()) {
    up.body() = std::move(body);
    up.content_length(up.body().size());
  } else if (method != "GET" && method != "HEAD" && method != "DELETE" && method != "OPTIONS") {
    up.content_length(0);
  }

  auto connection = connect_loopback(taken->port, s.options.upstream_connect);
  if (!connection) {
    release();
    return no_answer(connection.error());
  }
  TimedStream us(connection->fd(), s.options.upstream_read, s.options.upstream_read);
  error_code ec;
  http::write(us, up, ec);
  if (ec) {
    release();
    return no_answer(ec.message());
  }
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(1024 * 1024);
  parser.body_limit(kNoBodyLimit);
  if (method == "HEAD") parser.skip(true);
  http::read_header(us, buffer, parser, ec);
  if (ec) {
    release();
    return no_answer(ec.message());
  }
  StringResponse res;
  res.version(11);
  res.result(parser.get().result_int());
  res.reason(parser.get().reason());
  copy_upstream_headers(parser.get(), res);
  if (auto length = parser.content_length()) {
    *head_length_known = true;
    *head_length = *length;
  }
  http::read(us, buffer, parser, ec);
  release();
  if (ec) return no_answer(std::nullopt);
  res.body() = std::move(parser.get().body());
  return res;
}

// ---- one connection ----

void serve_connection(const GatewaySettings& s, int fd, const std::string& peer) {
  Socket socket(fd);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  TimedStream stream(fd, s.options.idle_timeout, s.options.client_timeout);
  boost::beast::flat_buffer buffer;
  for (;;) {
    stream.set_read_timeout(s.options.idle_timeout);
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(kNoBodyLimit);  // checked once the request is routed
    error_code ec;
    http::read_header(stream, buffer, parser, ec);
    if (ec == http::error::end_of_stream || ec == boost::asio::error::eof || ec == boost::asio::error::timed_out ||
        ec == boost::asio::error::connection_reset)
      return;
    if (ec) {
      if (reply(stream, bad_request(), false, false)) linger_close(fd);
      return;
    }
    stream.set_read_timeout(s.options.client_timeout);
    auto& req = parser.get();
    const std::string target(to_std(req.target()));
    const std::string path = target.substr(0, target.find('?'));
    const std::string method(to_std(req.method_string()));
    const bool head = method == "HEAD";
    // A body that is not read leaves the connection unusable for another
    // request.
    bool keep_alive = req.keep_alive() && parser.is_done();

    if (path == "/api/health" || path.rfind("/storage/", 0) == 0) {
      bool sent = path == "/api/health" ? reply(stream, json_reply(200, health_body(s.version)), head, keep_alive)
                                        : serve_storage(stream, s, path.substr(9), method, keep_alive);
      if (sent && !keep_alive && !parser.is_done()) linger_close(fd);
      if (!sent || !keep_alive) return;
      continue;
    }

    keep_alive = req.keep_alive();
    if (!parser.is_done()) {
      if (auto length = parser.content_length(); length && *length > kMaxRequestBody) {
        if (reply(stream, too_large(), head, false)) linger_close(fd);
        return;
      }
      if (auto expect = req.find(http::field::expect);
          expect != req.end() && iequals(to_std(expect->value()), "100-continue")) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        boost::asio::write(stream, boost::asio::buffer(kContinue, sizeof kContinue - 1), ec);
        if (ec) return;
      }
      parser.body_limit(kMaxRequestBody);
      http::read(stream, buffer, parser, ec);
      if (ec == http::error::body_limit) {
        if (reply(stream, too_large(), head, false)) linger_close(fd);
        return;
      }
      if (ec) {
        if (reply(stream, bad_request(), head, false)) linger_close(fd);
        return;
      }
    }
    std::string body = std::move(req.body());
    bool head_length_known = false;
    std::uint64_t head_length = 0;
    StringResponse res = pass_to_worker(s, req, std::move(body), peer, &head_length_known, &head_length);
    if (head) {
      if (head_length_known) res.content_length(head_length);
      if (!send(stream, res, true, keep_alive) || !keep_alive) return;
    } else {
      if (!reply(stream, std::move(res), false, keep_alive) || !keep_alive) return;
    }
  }
}

struct AcceptShared {
  GatewaySettings settings;
  std::atomic<std::size_t> active{0};
};

void accept_loop(const std::shared_ptr<GatewayServer>& server, const std::shared_ptr<AcceptShared>& shared) {
  for (;;) {
    std::string peer;
    int fd = server->accept(peer);
    if (fd < 0) return;
    if (shared->active.fetch_add(1) >= shared->settings.options.max_connections) {
      shared->active.fetch_sub(1);
      answer_busy_and_close(fd);
      continue;
    }
    try {
      std::thread([shared, fd, peer] {
        try {
          serve_connection(shared->settings, fd, peer);
        } catch (...) {
          // A failure ends the connection, never the program.
        }
        shared->active.fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      shared->active.fetch_sub(1);
      answer_busy_and_close(fd);
    }
  }
}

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

GatewayServer::~GatewayServer() {
  ::close(fd_);
  ::close(wake_fd_);
}

Result<std::shared_ptr<GatewayServer>> GatewayServer::listen(std::uint16_t port, bool* address_in_use) {
  if (address_in_use) *address_in_use = false;
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return err(os_text(errno));
  int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(s.fd(), 1024) < 0) {
    int e = errno;
    if (address_in_use) *address_in_use = e == EADDRINUSE;
    return err(os_text(e));
  }
  socklen_t len = sizeof a;
  ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &len);
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return err(os_text(errno));
  return std::shared_ptr<GatewayServer>(new GatewayServer(s.release(), wake, ntohs(a.sin_port)));
}

void GatewayServer::unblock() {
  unblocked_ = true;
  std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

int GatewayServer::accept(std::string& peer) {
  for (;;) {
    if (unblocked_) return -1;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (p[1].revents) return -1;
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int c = ::accept4(fd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    if (c < 0) {
      // Out of descriptors or memory: the connection waits in the backlog.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    char text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    peer = text;
    return c;
  }
}

std::thread spawn_gateway_thread(std::shared_ptr<GatewayServer> server, std::shared_ptr<WorkerPool> pool,
                                 fs::path public_dir, std::string version, GatewayOptions options) {
  auto shared = std::make_shared<AcceptShared>();
  shared->settings = GatewaySettings{std::move(pool), std::move(public_dir), std::move(version), options};
  return std::thread([server = std::move(server), shared] { accept_loop(server, shared); });
}

}  // namespace tarvo
