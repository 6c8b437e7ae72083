// Socket addresses: the same socket API on both systems, only the headers
// differ.
#include "platform/net.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace tarvo::platform::net {

namespace {

// Reads the storage as a generic sockaddr, so its family can be checked before casting to the IPv4
// or IPv6 form.
const sockaddr* sa(const SocketAddress& a) { return reinterpret_cast<const sockaddr*>(a.storage.data()); }

SocketAddress from_ipv4(std::uint32_t host_order, std::uint16_t port) {
  SocketAddress out;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(host_order);
  std::memcpy(out.storage.data(), &in, sizeof in);
  out.length = sizeof in;
  return out;
}

}  // namespace

// An address of length zero is never IPv4, and its storage is not read.
bool SocketAddress::is_ipv4() const { return length > 0 && sa(*this)->sa_family == AF_INET; }

std::string SocketAddress::host() const {
  char text[INET6_ADDRSTRLEN] = {0};
  // Lengthless addresses and families other than IPv4 and IPv6 give an empty string, because text
  // stays zeroed.
  if (length == 0) return {};
  if (sa(*this)->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(storage.data())->sin_addr, text, sizeof text);
  else if (sa(*this)->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(storage.data())->sin6_addr, text, sizeof text);
  return text;
}

std::uint16_t SocketAddress::port() const {
  if (length == 0) return 0;
  if (sa(*this)->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(storage.data())->sin_port);
  if (sa(*this)->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage.data())->sin6_port);
  return 0;
}

SocketAddress loopback(std::uint16_t port) { return from_ipv4(INADDR_LOOPBACK, port); }
SocketAddress any_ipv4(std::uint16_t port) { return from_ipv4(INADDR_ANY, port); }

std::optional<SocketAddress> ipv4(const std::string& dotted, std::uint16_t port) {
  in_addr a{};
  // inet_pton returns 1 only for a valid dotted address; its result is in network order, so it is
  // turned back to host order for from_ipv4.
  if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1) return std::nullopt;
  return from_ipv4(ntohl(a.s_addr), port);
}

}  // namespace tarvo::platform::net
