#include "gate/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gate/text.h"

namespace tarvo::gate {
namespace {

Error system_error(int code) {
  // A read or write that ran into its time-out.
  if (code == EAGAIN || code == EWOULDBLOCK) code = ETIMEDOUT;
  return err(std::strerror(code));
}

std::string address_text(const sockaddr* address) {
  char ip[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &a->sin6_addr, ip, sizeof ip);
    return "[" + std::string(ip) + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  auto* a = reinterpret_cast<const sockaddr_in*>(address);
  inet_ntop(AF_INET, &a->sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a->sin_port));
}

class TcpStream : public Stream {
 public:
  explicit TcpStream(int fd) : fd_(fd) {}
  ~TcpStream() override { ::close(fd_); }

  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return system_error(errno);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    while (!buffer.empty()) {
      TRY(n, read_some(buffer));
      if (n == 0) return err("the connection was closed before the whole answer arrived");
      buffer = buffer.subspan(n);
    }
    return {};
  }

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return system_error(errno);
    }
  }

 private:
  int fd_;
};

// Connects `fd` to `address` within the time-out; the reason on failure.
Result<void> connect_within(int fd, const sockaddr* address, socklen_t length) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return system_error(errno);
  if (::connect(fd, address, length) != 0) {
    if (errno != EINPROGRESS) return system_error(errno);
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, static_cast<int>(kNetworkTimeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return system_error(errno);
    if (ready == 0) return system_error(ETIMEDOUT);
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return system_error(errno);
    if (failure != 0) return system_error(failure);
  }
  if (fcntl(fd, F_SETFL, flags) < 0) return system_error(errno);
  return {};
}

Result<void> set_timeouts(int fd) {
  timeval tv{};
  tv.tv_sec = kNetworkTimeout.count() / 1000;
  tv.tv_usec = (kNetworkTimeout.count() % 1000) * 1000;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return system_error(errno);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return system_error(errno);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small frames go out at once
  return {};
}

}  // namespace

Result<std::unique_ptr<Stream>> tcp_connect(const std::string& host, std::uint16_t port) {
  std::string name(trim(host));
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &found); rc != 0) {
    std::string reason = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return err(host + ": " + reason);
  }
  if (!found) return err(host + ": no address");
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);

  std::string address = address_text(found->ai_addr);
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(address + ": " + std::strerror(errno));
  auto stream = std::make_unique<TcpStream>(fd);  // closes fd on every way out
  if (auto connected = connect_within(fd, found->ai_addr, found->ai_addrlen); !connected)
    return err(address + ": " + connected.error());
  TRY_VOID(set_timeouts(fd));
  return std::unique_ptr<Stream>(std::move(stream));
}

}  // namespace tarvo::gate
