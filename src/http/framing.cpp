/*
 * Judges request heads beyond Beast's own parsing. Header names and tokens compare with ASCII-only
 * case folding. header_tokens splits every occurrence of a field at commas into trimmed lower-case
 * tokens, and well_framed uses those tokens for Transfer-Encoding. well_framed checks the Host
 * count against the version, then accepts a Transfer-Encoding only without Content-Length, ending
 * in exactly one "chunked".
 */
#include "http/framing.h"

#include <algorithm>
#include <iterator>

namespace tarvo {

namespace http = boost::beast::http;

namespace {

// Folds only A to Z, so other bytes compare as they are, whatever the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::vector<std::string> header_tokens(const http::fields& fields, http::field field) {
  std::vector<std::string> out;
  for (auto [it, end] = fields.equal_range(field); it != end; ++it) {
    std::string_view rest(it->value().data(), it->value().size());
    for (;;) {
      const auto comma = rest.find(',');
      std::string_view t = rest.substr(0, comma);
      while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
      while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
      if (!t.empty()) {
        std::string token(t);
        std::transform(token.begin(), token.end(), token.begin(), ascii_lower);
        out.push_back(std::move(token));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

bool well_framed(const http::request_header<>& head) {
  const auto [first_host, end_host] = head.equal_range(http::field::host);
  const auto hosts = std::distance(first_host, end_host);
  // An HTTP/1.0 head with no Host passes, while HTTP/1.1 needs exactly one; two Host lines fail in
  // either version.
  if (hosts > 1 || (head.version() >= 11 && hosts != 1)) return false;
  if (head.find(http::field::transfer_encoding) == head.end()) return true;
  if (head.find(http::field::content_length) != head.end()) return false;
  const auto codings = header_tokens(head, http::field::transfer_encoding);
  // "gzip, chunked" passes, but "chunked, gzip" and "chunked, chunked" fail.
  return !codings.empty() && codings.back() == "chunked" && std::count(codings.begin(), codings.end(), "chunked") == 1;
}

}  // namespace tarvo
