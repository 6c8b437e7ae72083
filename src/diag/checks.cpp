/*
 * Runs the troubleshoot page's checks: reach_task resolves a host, pings its first address and,
 * given a port, test-connects to it; internet_task fetches a trace page by host name and, failing
 * that, by bare address; parse_system_output and system_record give the PC snapshot. Each record
 * starts with false or null fields, and only what succeeds fills them in, so a failed step shows
 * as a field left unset rather than as an error.
 */
#include "diag/checks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "http/curl.h"
#include "platform/net.h"
#include "platform/network.h"
#include "util/powershell_text.h"
#include "util/text.h"

namespace tarvo::diag {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms(Clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

namespace net = platform::net;

// This PC's own address towards `target` (IPv4 only): the system picks the
// route without sending anything.
std::optional<std::string> local_address_towards(const net::SocketAddress& target) {
  if (!target.is_ipv4()) return std::nullopt;
  auto local = net::source_address_for(target);
  if (!local) return std::nullopt;
  return local->host();
}

// A TCP connect with a time-out; the error's text on failure.
Result<void> tcp_connect(const net::SocketAddress& target, std::chrono::milliseconds limit) {
  std::error_code code;
  auto connected = net::connect(target, limit, net::ConnectOptions{true, false}, &code);
  if (!connected) {
    // A time-out gets a fixed wording; any other failure keeps the connect call's own text.
    if (code == net::timeout_error()) return err("connection timed out");
    return err(connected.error());
  }
  // Only whether the connect succeeds matters, so both directions are shut at once and nothing is
  // sent.
  net::shutdown(connected->handle(), net::Shutdown::both);
  return {};
}

}  // namespace

bool ping_replied(std::string_view output) {
  std::string upper(output);
  for (auto& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper.find("TTL=") != std::string::npos;
}

json reach_task(std::string_view host_in, std::optional<std::uint16_t> port, const Ping& ping) {
  const std::string host(trim(host_in));
  json record{{"ping", false},        {"ping_ms", nullptr}, {"tcp", nullptr},
              {"tcp_error", nullptr}, {"via", nullptr},     {"error", nullptr}};

  auto found = net::resolve(host, port.value_or(80));
  if (!found) {
    record["error"] = host + ": " + found.error();
    return record;
  }
  if (found->empty()) {
    record["error"] = host + ": no address";
    return record;
  }
  // Only the first resolved address is pinged and connected to; any others are ignored.
  const net::SocketAddress target = found->front();

  if (auto via = local_address_towards(target)) record["via"] = *via;

  // The ping time spans the whole ping call, including starting it, not just the echo round trip.
  auto started = Clock::now();
  auto output = ping(target.host());
  // A ping that could not start, or whose output holds no reply, leaves ping false and ping_ms
  // null.
  if (output && ping_replied(*output)) {
    record["ping"] = true;
    record["ping_ms"] = elapsed_ms(started);
  }

  if (port) {
    auto connected = tcp_connect(target, std::chrono::milliseconds(3000));
    record["tcp"] = connected.ok();
    if (!connected) record["tcp_error"] = connected.error();
  }
  return record;
}

// ---- internet ----

std::optional<std::uint64_t> trace_server_time(std::string_view body) {
  std::size_t start = 0;
  // Using <= lets a final line without a newline be read; after a trailing newline, start passes
  // the end and the loop stops.
  while (start <= body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    // The first line starting exactly with ts= decides the answer, even when its value is
    // rejected; later lines are not looked at.
    if (line.substr(0, 3) == "ts=") {
      std::string value(trim(line.substr(3)));
      // Decimal only: no hexadecimal form, nothing before or after.
      if (value.empty() || value.find_first_of("xXpP") != std::string::npos ||
          !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.' || value[0] == '-' ||
            value[0] == '+' || value[0] == 'i' || value[0] == 'I' || value[0] == 'n' || value[0] == 'N'))
        return std::nullopt;
      // With the first character already limited to digits, a sign, a point or the inf and nan
      // spellings, strtod has nothing to skip; the end pointer then shows whether the whole value
      // was used.
      char* rest = nullptr;
      double seconds = std::strtod(value.c_str(), &rest);
      if (rest != value.c_str() + value.size()) return std::nullopt;
      double ms = seconds * 1000.0;
      if (std::isnan(ms) || ms <= 0) return std::uint64_t{0};
      // Anything at or beyond this bound, +inf included, cannot be cast to the unsigned type, so
      // it answers the largest value.
      if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      // The fraction is cut off: ts=1.2345 gives 1234.5 ms and answers 1234.
      return static_cast<std::uint64_t>(ms);
    }
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

// libcurl write callback: appends each chunk to the string given as user data; answering the full
// size tells libcurl every byte was taken.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

Result<Probe> trace_probe(const std::string& url, const InternetSettings& settings) {
  auto curl = http::new_curl();
  if (!curl) return err(url + ": the HTTP client could not be created");
  CURL* c = curl.get();
  std::string body;
  char error[CURL_ERROR_SIZE] = {0};
  // Started before the request is set up, so ms covers name lookup, connect, TLS and the whole
  // body.
  auto started = Clock::now();
  http::set_curl_basics(c, url, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(1 << 20));
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) return err(url + ": " + (error[0] ? std::string(error) : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return err(url + ": HTTP status " + std::to_string(status));
  Probe probe;
  probe.ms = elapsed_ms(started);
  probe.server_time = trace_server_time(body);
  return probe;
}

json internet_task(const InternetSettings& settings) {
  json record{{"online", false}, {"dns", false}, {"ms", nullptr}, {"server_time", nullptr}, {"error", nullptr}};
  auto fill = [&](const Probe& p) {
    record["online"] = true;
    record["ms"] = p.ms;
    if (p.server_time) record["server_time"] = *p.server_time;
  };
  auto by_name = trace_probe(settings.name_url, settings);
  // dns is true only when the name probe worked; a success by address alone means online without
  // name resolution.
  if (by_name) {
    fill(*by_name);
    record["dns"] = true;
    return record;
  }
  // The name probe's failure stays as error even when the address probe then succeeds.
  record["error"] = by_name.error();
  if (auto by_address = trace_probe(settings.address_url, settings)) fill(*by_address);
  return record;
}

// ---- system snapshot ----

Result<json> parse_system_output(std::string_view output) {
  std::string_view text = trim(output);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    std::size_t end = 0, chars = 0;
    // Counts code points, not bytes, so the quoted excerpt of at most 300 characters never cuts a
    // multibyte character.
    while (end < text.size() && chars < 300) {
      next_code_point(text, end);
      ++chars;
    }
    return err(std::string(e.what()) + ": " + std::string(text.substr(0, end)));
  }
}

json system_record(const std::filesystem::path& data_folder,
                   const std::function<json(const std::string& rule)>& firewall) {
  return json{{"adapters", platform::network_adapters()},
              {"zk", platform::matching_processes(kVendorPattern)},
              {"disk", platform::disk_usage(data_folder)},
              {"firewall", firewall(kTerminalRule)}};
}

}  // namespace tarvo::diag
