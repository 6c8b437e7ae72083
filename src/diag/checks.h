// The three read-only checks of the troubleshoot page: can a device be
// reached (ping, TCP, over which local address), is the internet reachable
// (by name and by bare address), and a snapshot of the PC (adapters, the
// panel vendor's processes, the data folder's disk, the terminal firewall
// rule). None of them fails as a command except the snapshot, whose Windows
// form depends on a script's output.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace tarvo::diag {

// ---- reachability ----

// One ping of an IP address: its output, or an error when ping can't start
// (which counts as no reply).
using Ping = std::function<Result<std::string>(const std::string& ip)>;

// A ping output holds a reply when, with ASCII letters upper-cased, it
// contains "TTL=" (Windows prints "TTL=64", Linux "ttl=64").
bool ping_replied(std::string_view output);

// {ping, ping_ms, tcp, tcp_error, via, error} for the trimmed `host`: the
// first address the system resolver gives for (host, port or 80); via is this
// PC's address on the route there; TCP only when a port is given, with a 3 s
// connect time-out. An unresolvable host gives error "{host}: {reason}" (or
// "{host}: no address") and nothing else is tried.
json reach_task(std::string_view host, std::optional<std::uint16_t> port, const Ping& ping);

// ---- internet ----

// The two probe URLs (the same outside trace page by host name and by bare
// IPv4 address) and the certificate authorities they are checked against.
struct InternetSettings {
  std::string name_url = "https://one.one.one.one/cdn-cgi/trace";
  std::string address_url = "https://1.1.1.1/cdn-cgi/trace";
  std::string ca_file;                      // a PEM bundle; empty: the system's store
  std::chrono::milliseconds timeout{8000};  // for one whole request
};

struct Probe {
  std::uint64_t ms = 0;
  std::optional<std::uint64_t> server_time;  // milliseconds since 1970
};

// The server time of a trace answer: the first line starting with "ts=", its
// value trimmed and read as decimal seconds, in whole milliseconds (negative
// and NaN give 0, too large the largest value); none when there is no such
// line or the value is not a number.
std::optional<std::uint64_t> trace_server_time(std::string_view body);

// GET `url`; a status of 400 or above, or a transport failure, is the
// failure "{url}: {reason}".
Result<Probe> trace_probe(const std::string& url, const InternetSettings& settings);

// {online, dns, ms, server_time, error}: the name probe, and the address probe
// only when the name probe failed; error is the name probe's failure.
json internet_task(const InternetSettings& settings);

// ---- system snapshot ----

// The Windows script's output as the system record: trimmed, a leading
// byte-order mark removed, parsed as JSON; failure "{reader error}: {first 300
// characters of what was parsed}".
Result<json> parse_system_output(std::string_view output);

// {adapters, zk, disk, firewall} of this PC, with `firewall` the reader of the
// terminal relay's rule.
json system_record(const std::filesystem::path& data_folder,
                   const std::function<json(const std::string& rule)>& firewall);

}  // namespace tarvo::diag
