// A small blocking HTTP/1.1 client for the gateway tests, one connection per
// exchange unless a connection is passed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/beast.h"
#include "host/socket.h"

namespace tarvo::testing {

// status stays 0 whenever error is set. http_exchange fills headers in the order the response
// carried them and keeps repeated fields as separate entries.
struct HttpReply {
  int status = 0;  // 0: no answer (see `error`)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(const std::string& name) const {
    // Lengths are compared first, then the names byte by byte after tolower. Only the earliest
    // match is returned, so of two Set-Cookie fields the first wins.
    for (const auto& [n, v] : headers)
      if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        return v;
    return std::nullopt;
  }
  // Unlike header, matching here is exact: all("content-type") misses fields stored as
  // "Content-Type".
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
      if (n == name) out.push_back(v);
    return out;
  }
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // sent with Content-Length
  bool chunked = false;             // send the body chunked instead
};

// Connecting is bounded by a fixed 5 s, while `timeout` bounds each read and write on the stream.
// Any failure before a final response returns status 0 with the text in error.
inline HttpReply http_exchange(std::uint16_t port, const HttpRequest& r,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  namespace http = boost::beast::http;
  HttpReply out;
  auto socket = connect_loopback(port, std::chrono::seconds(5));
  if (!socket) {
    out.error = socket.error();
    return out;
  }
  TimedStream stream(socket->fd(), timeout, timeout);
  http::request<http::string_body> req;
  req.version(11);
  req.method_string(to_beast(r.method));
  req.target(to_beast(r.target));
  // Host is set before the caller's headers. insert adds a field rather than replacing one, so a
  // Host in r.headers is sent twice.
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [n, v] : r.headers) req.insert(to_beast(n), to_beast(v));
  if (r.body) {
    req.body() = *r.body;
    // chunked only takes effect when there is a body; without one neither Content-Length nor
    // chunking is set here.
    if (r.chunked) req.chunked(true);
    else req.content_length(r.body->size());
  }
  boost::beast::error_code ec;
  http::write(stream, req, ec);
  if (ec) {
    out.error = ec.message();
    return out;
  }
  boost::beast::flat_buffer buffer;
  std::optional<http::response_parser<http::string_body>> parser;
  do {  // interim answers (100 Continue) are skipped
    // A fresh parser each round, because one parser reads one message. The flat_buffer is kept
    // because it may already hold bytes of the next response. With a 100 then a 200, 100/100 == 1
    // loops and 200/100 == 2 ends the loop.
    parser.emplace();
    parser->body_limit(kNoBodyLimit);
    // A HEAD reply may announce a Content-Length with no body following. skip keeps the parser
    // from waiting for those bytes until the timeout.
    if (r.method == "HEAD") parser->skip(true);
    http::read(stream, buffer, *parser, ec);
    if (ec) {
      out.error = ec.message();
      return out;
    }
  } while (parser->get().result_int() / 100 == 1);
  auto& res = parser->get();
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res)
    out.headers.emplace_back(std::string(to_std(f.name_string())), std::string(to_std(f.value())));
  out.body = std::move(res.body());
  return out;
}

// Only the Host header is sent, with the default 60 s timeout.
inline HttpReply http_get(std::uint16_t port, const std::string& target) {
  HttpRequest r;
  r.target = target;
  return http_exchange(port, r);
}

}  // namespace tarvo::testing
