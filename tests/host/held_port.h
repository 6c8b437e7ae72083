// A loopback port held from the moment it is chosen, for tests that start
// servers of their own (PHP's built-in server) on a port given to them.
//
// Choosing a free port and letting go of it before the server binds it lets
// another test, or any outgoing connection, take the same port in between.
// The port is held instead by a socket bound to it (never listening) with
// SO_REUSEADDR: the system gives a held port to no other port-0 bind and to
// no outgoing connection, while a server that sets SO_REUSEADDR too (PHP's
// built-in server does) still binds and listens on it, also again after a
// restart. Linux only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvo::testing {

class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("HeldPort: socket: ") + std::strerror(errno));
    int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      const int e = errno;
      ::close(fd_);
      throw std::runtime_error(std::string("HeldPort: ") + std::strerror(e));
    }
    port_ = ntohs(address.sin_port);
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(HeldPort&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }
  HeldPort& operator=(HeldPort&&) = delete;
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tarvo::testing
