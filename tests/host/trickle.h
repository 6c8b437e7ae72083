// Clients that send a request head, then its body one byte a second on each
// connection, and come back at once when the gateway cuts them: the load of
// slow senders for the gateway's suites and its benchmark.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/socket.h"
#include "platform/net.h"

namespace tarvo::testing {

class TricklingSenders {
 public:
  TricklingSenders(std::uint16_t port, int count, std::string head)
      : port_(port), head_(std::move(head)), senders_(static_cast<std::size_t>(count)), feed_([this] { run(); }) {}
  ~TricklingSenders() { stop(); }
  TricklingSenders(const TricklingSenders&) = delete;
  TricklingSenders& operator=(const TricklingSenders&) = delete;

  // Connections that sent their head, and connections the gateway cut.
  int connected() const { return connected_; }
  int cuts() const { return cuts_; }

  void stop() {
    done_ = true;
    if (feed_.joinable()) feed_.join();
  }

 private:
  // Whether the gateway closed `s` (an answer before the close is dropped).
  static bool cut(const Socket& s) {
    namespace net = platform::net;
    char buf[4096];
    for (;;) {
      auto n = net::recv(s.fd(), buf, sizeof buf, /*dont_wait=*/true);
      if (n.failed()) return !net::would_block(n.error);
      if (n.bytes == 0) return true;
    }
  }

  void run() {
    namespace net = platform::net;
    while (!done_) {
      for (auto& t : senders_) {
        if (t.valid() && cut(t)) {
          t = Socket();
          ++cuts_;
        }
        if (!t.valid()) {
          auto s = connect_loopback(port_, std::chrono::seconds(2));
          if (!s) continue;
          t = std::move(s).value();
          if (net::send(t.fd(), head_.data(), head_.size()).bytes != head_.size()) continue;
          ++connected_;
        }
        (void)net::send(t.fd(), "a", 1, /*dont_wait=*/true);
      }
      for (int i = 0; i < 10 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  const std::uint16_t port_;
  const std::string head_;
  std::vector<Socket> senders_;
  std::atomic<bool> done_{false};
  std::atomic<int> connected_{0}, cuts_{0};
  std::thread feed_;  // last: starts once the rest is built
};

}  // namespace tarvo::testing
