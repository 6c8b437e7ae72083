#include "diag/checks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "diag/powershell_text.h"
#include "gate/text.h"
#include "platform/network.h"
#include "util/http/curl.h"

namespace tarvo::diag {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms(Clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct Socket {
  int fd;
  explicit Socket(int f) : fd(f) {}
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

std::string address_text(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  else if (sa->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  return buf;
}

// This PC's own address towards `target`: a UDP connect sends nothing but
// picks the route.
std::optional<std::string> local_address_towards(const sockaddr_storage& target, socklen_t len) {
  if (target.ss_family != AF_INET) return std::nullopt;
  Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) return std::nullopt;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&target), len) != 0) return std::nullopt;
  sockaddr_storage local{};
  socklen_t local_len = sizeof local;
  if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) return std::nullopt;
  return address_text(reinterpret_cast<sockaddr*>(&local));
}

// A TCP connect with a time-out; the error's text on failure.
Result<void> tcp_connect(const sockaddr_storage& target, socklen_t len, std::chrono::milliseconds limit) {
  Socket s(::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd < 0) return err(std::strerror(errno));
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&target), len) != 0) {
    if (errno != EINPROGRESS) return err(std::strerror(errno));
    pollfd p{s.fd, POLLOUT, 0};
    auto deadline = Clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return err("connection timed out");
      int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return err(std::strerror(errno));
    }
    int so_error = 0;
    socklen_t so_len = sizeof so_error;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &so_error, &so_len) != 0) return err(std::strerror(errno));
    if (so_error != 0) return err(std::strerror(so_error));
  }
  ::shutdown(s.fd, SHUT_RDWR);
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
  const std::string host(gate::trim(host_in));
  json record{{"ping", false}, {"ping_ms", nullptr}, {"tcp", nullptr},
              {"tcp_error", nullptr}, {"via", nullptr}, {"error", nullptr}};

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port.value_or(80));
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    record["error"] = host + ": " + (rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc));
    return record;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> hold(found, ::freeaddrinfo);
  if (!found) {
    record["error"] = host + ": no address";
    return record;
  }
  sockaddr_storage target{};
  std::memcpy(&target, found->ai_addr, found->ai_addrlen);
  const auto target_len = static_cast<socklen_t>(found->ai_addrlen);

  if (auto via = local_address_towards(target, target_len)) record["via"] = *via;

  auto started = Clock::now();
  auto output = ping(address_text(reinterpret_cast<const sockaddr*>(&target)));
  if (output && ping_replied(*output)) {
    record["ping"] = true;
    record["ping_ms"] = elapsed_ms(started);
  }

  if (port) {
    auto connected = tcp_connect(target, target_len, std::chrono::milliseconds(3000));
    record["tcp"] = connected.ok();
    if (!connected) record["tcp_error"] = connected.error();
  }
  return record;
}

// ---- internet ----

std::optional<std::uint64_t> trace_server_time(std::string_view body) {
  std::size_t start = 0;
  while (start <= body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    if (line.substr(0, 3) == "ts=") {
      std::string value(gate::trim(line.substr(3)));
      // Decimal only: no hexadecimal form, nothing before or after.
      if (value.empty() || value.find_first_of("xXpP") != std::string::npos ||
          !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.' || value[0] == '-' ||
            value[0] == '+' || value[0] == 'i' || value[0] == 'I' || value[0] == 'n' || value[0] == 'N'))
        return std::nullopt;
      char* rest = nullptr;
      double seconds = std::strtod(value.c_str(), &rest);
      if (rest != value.c_str() + value.size()) return std::nullopt;
      double ms = seconds * 1000.0;
      if (std::isnan(ms) || ms <= 0) return std::uint64_t{0};
      if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(ms);
    }
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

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
  if (by_name) {
    fill(*by_name);
    record["dns"] = true;
    return record;
  }
  record["error"] = by_name.error();
  if (auto by_address = trace_probe(settings.address_url, settings)) fill(*by_address);
  return record;
}

// ---- system snapshot ----

Result<json> parse_system_output(std::string_view output) {
  std::string_view text = gate::trim(output);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    std::size_t end = 0, chars = 0;
    while (end < text.size() && chars < 300) {
      gate::next_code_point(text, end);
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
