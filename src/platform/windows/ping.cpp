// One ICMP echo through ICMP.DLL (no ping.exe window, no localized output).
// The output is written the way Windows' ping prints a probe, which is what
// the diagnostics read: a reply line holds "TTL=".
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <vector>

#include "platform/common/ipv4_cidr.h"
#include "platform/network.h"
#include "platform/windows/elevation_windows.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

constexpr DWORD kWaitMs = 1500;

// ping.exe's words for the usual failures.
std::string failure_line(DWORD status, const std::string& ip) {
  switch (status) {
    case IP_REQ_TIMED_OUT: return "Request timed out.";
    case IP_DEST_HOST_UNREACHABLE: return "Reply from " + ip + ": Destination host unreachable.";
    case IP_DEST_NET_UNREACHABLE: return "Reply from " + ip + ": Destination net unreachable.";
    case IP_TTL_EXPIRED_TRANSIT: return "Reply from " + ip + ": TTL expired in transit.";
    default: return "General failure (" + std::to_string(status) + ").";
  }
}

}  // namespace

Result<std::string> ping_once(const std::string& ip) {
  auto address = cidr::parse_address(ip);
  if (!address) return err("ping: not an IPv4 address: " + ip);
  HANDLE icmp = ::IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return err("ping: " + win::error_text(::GetLastError()));
  char payload[32];
  for (std::size_t i = 0; i < sizeof payload; ++i) payload[i] = static_cast<char>('a' + i % 23);
  std::vector<unsigned char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + 64);
  IPAddr destination = ::htonl(*address);
  DWORD count = ::IcmpSendEcho2(icmp, nullptr, nullptr, nullptr, destination, payload, sizeof payload, nullptr,
                                reply.data(), static_cast<DWORD>(reply.size()), kWaitMs);
  DWORD error = count == 0 ? ::GetLastError() : 0;
  ::IcmpCloseHandle(icmp);
  std::string out = "Pinging " + ip + " with 32 bytes of data:\r\n";
  if (count == 0) {
    // No reply at all: a time-out, or a status the driver gave as the error.
    return out + failure_line(error == ERROR_TIMEOUT ? IP_REQ_TIMED_OUT : error, ip) + "\r\n";
  }
  const auto* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
  if (echo->Status != IP_SUCCESS) return out + failure_line(echo->Status, ip) + "\r\n";
  std::string from = cidr::address_text(::ntohl(echo->Address));
  std::string time = echo->RoundTripTime == 0 ? "time<1ms" : "time=" + std::to_string(echo->RoundTripTime) + "ms";
  return out + "Reply from " + from + ": bytes=" + std::to_string(echo->DataSize) + " " + time +
         " TTL=" + std::to_string(static_cast<unsigned>(echo->Options.Ttl)) + "\r\n";
}

}  // namespace tarvo::platform
