/*
 * Sends one HTTP GET to a web relay box and reads its status. Host and path are checked first so
 * they cannot break the request line or the Host header. Then one TCP connection carries the
 * request, one read of at most 512 bytes takes the answer, and only a status of 400 or more fails.
 */
#include "gate/web_box.h"

#include <array>
#include <cctype>

#include "gate/transport.h"
#include "util/text.h"

namespace tarvo::gate {
namespace {

// ASCII digits only, independent of the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_http(std::string_view line) {
  if (line.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != "HTTP"[i]) return false;
  return true;
}

}  // namespace

Result<std::string> box_host(std::string_view host) {
  std::string_view trimmed = trim(host);
  bool bad = trimmed.empty() || any_code_point(trimmed, [](char32_t c) {
               return c == '/' || c == '?' || c == '#' || c == ' ' || is_control(c);
             });
  if (bad) return err("not a box address: " + std::string(trimmed));
  return std::string(trimmed);
}

Result<std::string> box_path(std::string_view path) {
  std::string prepared(trim(path));
  // " open " becomes "/open"; the white-space check runs after trimming.
  if (!prepared.starts_with('/')) prepared.insert(0, "/");
  if (any_code_point(prepared, [](char32_t c) { return is_white_space(c) || is_control(c); }))
    return err("not a box path: " + prepared);
  return prepared;
}

std::string box_request(std::string_view host, std::string_view path) {
  std::string request = "GET ";
  request.append(path).append(" HTTP/1.1\r\nHost: ").append(host);
  // Connection: close asks the box to end the connection after its answer.
  request.append("\r\nUser-Agent: Tarvo\r\nAccept: */*\r\nConnection: close\r\n\r\n");
  return request;
}

std::optional<int> box_status(std::string_view answer) {
  std::string_view line = answer.substr(0, answer.find('\n'));
  if (!starts_with_http(trim_start(line))) return std::nullopt;
  for (std::size_t i = 0; i < line.size();) {
    if (!is_digit(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && is_digit(line[end])) ++end;
    // Only runs of exactly three digits count. In "HTTP/1.1 404 Not Found", the one-digit runs 1
    // and 1 are skipped and 404 is taken, while a run such as 2000 would be passed over.
    if (end - i == 3) {
      int value = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
      if (value >= 100 && value <= 599) return value;
    }
    i = end;
  }
  return std::nullopt;
}

Result<void> open_web_box(const WebBox& gate) {
  TRY(host, box_host(gate.host));
  TRY(path, box_path(gate.open_path));
  TRY(stream, tcp_connect(host, gate.port));
  std::string request = box_request(host, path);
  auto sent = stream->write_all({reinterpret_cast<const std::uint8_t*>(request.data()), request.size()});
  // Send errors carry the host here; connect errors already name the host or the address.
  if (!sent) return err(host + ": " + sent.error());

  std::array<std::uint8_t, 512> buffer{};
  auto read = stream->read_some(buffer);  // a failed read counts as no answer
  std::string_view answer(reinterpret_cast<const char*>(buffer.data()), read ? *read : 0);
  auto status = box_status(answer);
  if (status && *status >= 400) return err(host + ": answered " + std::to_string(*status));
  return {};
}

}  // namespace tarvo::gate
