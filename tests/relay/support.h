// Peers for the listener tests: a raw HTTP client that plays a terminal or a
// gate box (it sends exactly the bytes it is given), and a scripted upstream
// on 127.0.0.1 that records what reaches it and can answer, hang or refuse.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/net.h"

namespace tarvo::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/tarvo-relay-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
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

// `source`: the local address to connect from (any of 127.0.0.0/8, so that
// several terminals can each have their own); null: the system's choice.
inline int connect_to(std::uint16_t port, const char* source = nullptr) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Reply {
  int status = 0;  // 0: no answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Reads one answer from `fd` (Content-Length framed, else until close).
inline Reply read_reply(int fd, std::string& pending) {
  Reply reply;
  char buf[65536];
  auto fill = [&]() {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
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

// One request on a fresh connection ("Connection: close").
inline Reply request(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::string& body = "", const std::vector<std::string>& headers = {},
                     const char* source = nullptr) {
  int fd = connect_to(port, source);
  if (fd < 0) return {};
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& h : headers) req += h + "\r\n";
  if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  std::string pending;
  Reply reply;
  if (send_all(fd, req)) reply = read_reply(fd, pending);
  ::close(fd);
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
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    accept_.join();
    ::close(fd_);
    fd_ = -1;
  }
  // Listens again on the same port.
  void reopen() { listen(port_); }

 private:
  void listen(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("upstream: cannot listen");
    port_ = ntohs(addr.sin_port);
    accept_ = std::thread([this, fd = fd_] {
      for (;;) {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        {
          std::lock_guard lock(mutex_);
          ++workers_;
        }
        std::thread([this, client] {
          serve(client);
          ::close(client);
          std::lock_guard lock(mutex_);
          --workers_;
          done_.notify_all();
        }).detach();
      }
    });
  }

  void serve(int fd) {
    std::string pending;
    char buf[65536];
    for (;;) {
      std::size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
      }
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
      while (pending.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
      }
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

  int fd_ = -1;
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
