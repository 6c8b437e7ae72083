// IPv4 addresses and networks as the firewall rules name them: "a.b.c.d" and
// "a.b.c.d/len", parsed strictly (no leading zeros, nothing around them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform::cidr {

struct Network {
  std::uint32_t address = 0;  // host order, host bits zero
  int length = 0;
  bool holds(std::uint32_t a) const { return length == 0 || (a >> (32 - length)) == (address >> (32 - length)); }
};

inline std::uint32_t mask_of(int length) { return length == 0 ? 0 : ~std::uint32_t{0} << (32 - length); }

// "a.b.c.d": four decimal numbers 0-255, no leading zeros, nothing else.
inline std::optional<std::uint32_t> parse_address(std::string_view text) {
  std::uint32_t out = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
      value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return std::nullopt;
    out = out << 8 | value;
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return out;
}

// "a.b.c.d/len" with len 1-32; the host bits may be set (an interface's address).
inline std::optional<Network> parse_cidr(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto address = parse_address(text.substr(0, slash));
  auto length_text = text.substr(slash + 1);
  if (!address || length_text.empty() || length_text.size() > 2 || (length_text.size() > 1 && length_text[0] == '0'))
    return std::nullopt;
  int length = 0;
  for (char c : length_text) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + (c - '0');
  }
  if (length < 1 || length > 32) return std::nullopt;  // a /0 would admit everyone
  return Network{*address, length};
}

inline std::string address_text(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

inline std::string network_text(const Network& n) { return address_text(n.address) + "/" + std::to_string(n.length); }

// An address inside the network to judge a connection from: the first host
// (the network's own address for a /31 or /32).
inline std::uint32_t sample_host(const Network& n) { return n.length <= 30 ? n.address + 1 : n.address; }

}  // namespace tarvo::platform::cidr
