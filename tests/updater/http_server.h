// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one request per connection,
// answered from a table of routes by path; records every requested path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::testing {

// Binds port 0 on loopback so the kernel picks a free port. One background thread accepts
// connections one at a time, reads one request, answers it and closes the connection.
class HttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  // getsockname reads back the port the kernel chose. A failure at any step throws instead of
  // leaving a server that is not running.
  HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("test server: cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  // Shutting down the listening socket makes the blocked accept4 fail, which ends serve so the
  // join can finish.
  ~HttpServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Replaces any earlier reply for the same path; this can be done while the server is running,
  // under the same lock answer uses.
  void route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
  }

  // Returns a copy taken under the lock, so it can be called while requests are still arriving.
  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;  // shut down
      answer(client);
      ::close(client);
    }
  }

  // Reads only up to the blank line after the headers, so any body is ignored; if the peer closes
  // or recv fails first, nothing is sent. The path is the text between the first and last spaces,
  // so "GET /x?y HTTP/1.1" gives "/x?y", query included, matched exactly.
  void answer(int client) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    auto first = request.substr(0, request.find("\r\n"));
    auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    std::string path = sp1 == std::string::npos ? std::string() : first.substr(sp1 + 1, sp2 - sp1 - 1);
    // Any path without a route gets 404 with body "not found".
    Reply reply{404, "not found", {}};
    {
      std::lock_guard lock(mutex_);
      // Every path is recorded, whether or not a route matched.
      requested_.push_back(path);
      if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
    }
    // The reason phrase is always "X", and every reply says Connection: close.
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nConnection: close\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    // A 204 reply gets neither a Content-Length header nor a body; every other status gets both,
    // even when the body is empty.
    if (reply.status != 204) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "\r\n";
    if (reply.status != 204) out += reply.body;
    std::size_t sent = 0;
    while (sent < out.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; the
      // reply is then abandoned.
      ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> routes_;
  std::vector<std::string> requested_;
};

}  // namespace tarvo::testing
