// Peers for the listener tests: a raw HTTP client that plays a terminal or a
// gate box (it sends exactly the bytes it is given), and a scripted upstream
// on 127.0.0.1 that records what reaches it and can answer, hang or refuse.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "platform/net.h"
#include "support/net.h"

namespace tarvo::testing {

// A new empty folder in the system's temporary folder, removed with all it
// holds at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    static std::mt19937_64 names{std::random_device{}()};
    static std::mutex names_mutex;
    for (;;) {
      std::uint64_t n;
      {
        std::lock_guard lock(names_mutex);
        n = names();
      }
      auto candidate = std::filesystem::temp_directory_path() / ("tarvo-relay-" + std::to_string(n % 1000000000));
      if (std::filesystem::create_directory(candidate)) {
        path = candidate;
        return;
      }
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Waits up to `limit` for `done` to hold; false when it never did.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

using Socket = platform::net::Socket;
using Handle = platform::net::Handle;

// A connection to 127.0.0.1:`port` whose receives give up after `wait`;
// not valid when it was refused.
inline Socket connect_to(std::uint16_t port, std::chrono::milliseconds wait = std::chrono::seconds(30)) {
  auto connected = platform::net::connect(platform::net::loopback(port), std::chrono::seconds(10));
  if (!connected) return Socket();
  (void)platform::net::set_receive_timeout(connected->handle(), wait);
  return std::move(*connected);
}

// A connection to 127.0.0.1:`port` from the loopback address `source` (any
// of 127.0.0.0/8, so that tests can play several hosts of the network), with
// a receive buffer of `receive_buffer` bytes when > 0; its receives give up
// after 5 s. platform::net connects from the system's choice of address only,
// so Asio binds and connects, and the connection is handed over as a
// duplicate handle of the socket.
inline Socket connect_from(const char* source, std::uint16_t port, int receive_buffer = 0,
                           std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  auto from = asio::ip::make_address_v4(source, ec);
  if (!ec) s.open(asio::ip::tcp::v4(), ec);
  if (!ec && receive_buffer > 0) s.set_option(asio::socket_base::receive_buffer_size(receive_buffer), ec);
  if (!ec) s.bind({from, 0}, ec);
  if (!ec) s.connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return Socket();
  auto own = platform::net::duplicate(static_cast<Handle>(s.native_handle()));
  if (!own) return Socket();
  s.close(ec);
  (void)platform::net::set_receive_timeout(own->handle(), wait);
  return std::move(*own);
}

inline bool send_all(Handle fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = platform::net::send(fd, bytes.data(), bytes.size());
    if (sent.failed() || sent.bytes == 0) return false;
    bytes.remove_prefix(sent.bytes);
  }
  return true;
}

// Sends what the socket takes at once without waiting (a trickling client):
// nothing when its send buffer is full or the connection has gone. The
// socket stays blocking for the receives of other threads.
inline void send_now(Handle fd, std::string_view bytes) {
  auto ready = platform::net::wait_writable(fd, std::chrono::milliseconds(0));
  if (ready && *ready) (void)platform::net::send(fd, bytes.data(), bytes.size());
}

struct Reply {
  int status = 0;                              // 0: no answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Reads one answer from `fd` (Content-Length framed, else until close).
inline Reply read_reply(Handle fd, std::string& pending) {
  Reply reply;
  std::vector<char> buf(65536);
  auto fill = [&]() {
    auto got = platform::net::recv(fd, buf.data(), buf.size());
    if (got.failed() || got.bytes == 0) return false;
    pending.append(buf.data(), got.bytes);
    return true;
  };
  std::size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return reply;
  std::string head = pending.substr(0, end);
  pending.erase(0, end + 4);
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  if (line.size() >= 12) reply.status = std::atoi(line.substr(9, 3).c_str());
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers[name] = value;
  }
  if (reply.status == 100) return read_reply(fd, pending);
  auto cl = reply.headers.find("content-length");
  if (cl != reply.headers.end()) {
    std::size_t n = std::stoul(cl->second);
    while (pending.size() < n)
      if (!fill()) break;
    reply.body = pending.substr(0, n);
    pending.erase(0, std::min(n, pending.size()));
  } else {
    while (fill()) {
    }
    reply.body = std::move(pending);
    pending.clear();
  }
  return reply;
}

// One request on a fresh connection ("Connection: close"), from the local
// address `source` when one is given (any of 127.0.0.0/8).
inline Reply request(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::string& body = "", const std::vector<std::string>& headers = {},
                     const char* source = nullptr) {
  Socket fd = source ? connect_from(source, port) : connect_to(port);
  if (!fd.valid()) return {};
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& h : headers) req += h + "\r\n";
  if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  std::string pending;
  Reply reply;
  if (send_all(fd.handle(), req)) reply = read_reply(fd.handle(), pending);
  return reply;
}

// A scripted upstream on 127.0.0.1. Each request is recorded, then answered
// by the script (default 200 "ok"). It can stop listening (connections are
// refused) and listen again on the same port.
class Upstream {
 public:
  struct Seen {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // lower-case names
  };
  struct Answer {
    int status = 200;
    std::string body = "ok";
    std::chrono::milliseconds delay{0};  // hang before answering
    std::vector<std::string> headers{};  // more header lines ("Name: value")
  };
  using Script = std::function<Answer(const Seen&)>;

  Upstream() { listen(0); }
  ~Upstream() {
    close();
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return workers_ == 0; });
  }

  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void script(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

  // Connections are refused from now on.
  void close() {
    if (!listener_.valid()) return;
    waker_->wake();
    accept_.join();
    listener_.reset();
    waker_.reset();
  }
  // Listens again on the same port.
  void reopen() { listen(port_); }

 private:
  void listen(std::uint16_t port) {
    auto listener = platform::net::listen(platform::net::loopback(port), {.backlog = 64, .reuse_address = true});
    auto waker = platform::net::Waker::make();
    if (!listener || !waker) throw std::runtime_error("upstream: cannot listen");
    auto address = platform::net::local_address(listener->handle());
    if (!address) throw std::runtime_error("upstream: cannot listen");
    port_ = address->port();
    listener_ = std::move(*listener);
    waker_.emplace(std::move(*waker));
    // Accepts until close() wakes it.
    accept_ = std::thread([this, fd = listener_.handle(), wake = waker_->handle()] {
      for (;;) {
        platform::net::PollEntry entries[2] = {{.handle = fd, .want_read = true}, {.handle = wake, .want_read = true}};
        auto ready = platform::net::poll(entries, std::chrono::milliseconds(-1));
        if (!ready || entries[1].readable) return;
        if (!entries[0].readable) continue;
        auto client = platform::net::accept(listener_);
        if (!client) return;
        {
          std::lock_guard lock(mutex_);
          ++workers_;
        }
        std::thread([this, client = std::move(*client)]() mutable {
          serve(client.handle());
          client.reset();
          std::lock_guard lock(mutex_);
          --workers_;
          done_.notify_all();
        }).detach();
      }
    });
  }

  void serve(Handle fd) {
    std::string pending;
    std::vector<char> buf(65536);
    auto fill = [&] {
      auto got = platform::net::recv(fd, buf.data(), buf.size());
      if (got.failed() || got.bytes == 0) return false;
      pending.append(buf.data(), got.bytes);
      return true;
    };
    for (;;) {
      std::size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) return;
      Seen s;
      std::istringstream lines(pending.substr(0, end));
      pending.erase(0, end + 4);
      std::string line;
      std::getline(lines, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto sp1 = line.find(' '), sp2 = line.rfind(' ');
      s.method = line.substr(0, sp1);
      s.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        s.headers[name] = value;
      }
      std::size_t length = s.headers.count("content-length") ? std::stoul(s.headers["content-length"]) : 0;
      while (pending.size() < length)
        if (!fill()) return;
      s.body = pending.substr(0, length);
      pending.erase(0, length);

      Answer a;
      {
        std::unique_lock lock(mutex_);
        seen_.push_back(s);
        if (script_) a = script_(s);
        if (a.delay.count() > 0) wake_.wait_for(lock, a.delay, [&] { return ending_; });
        if (ending_) return;
      }
      std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: text/plain\r\n";
      for (const auto& h : a.headers) out += h + "\r\n";
      out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
      if (!send_all(fd, out)) return;
    }
  }

  Socket listener_;
  std::optional<platform::net::Waker> waker_;
  std::uint16_t port_ = 0;
  std::thread accept_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  Script script_;
  std::vector<Seen> seen_;
  int workers_ = 0;
  bool ending_ = false;
};

}  // namespace tarvo::testing
