// A blocking HTTP client (libcurl) for one exchange at a time: bounded in
// connect time, in the time of the whole exchange and in the size of the
// answer it reads. Redirects are not followed and no proxy is used; the only
// header added to the client's own is the content type, when one is given.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarvo::http {

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{0};  // 0: the client's default
  std::chrono::milliseconds timeout{0};          // whole exchange; 0: none
  // The answer's body is read up to this size; the rest is not read.
  std::size_t max_body_bytes = 10 * 1024 * 1024;
  // When it turns true the exchange is abandoned (an error).
  const std::atomic<bool>* cancel = nullptr;
};

struct Outgoing {
  std::string method = "GET";  // "GET" sends no body; any other sends `body`
  std::string url;
  std::optional<std::string> content_type;
  std::string body;
};

struct Answer {
  long status = 0;
  std::string body;
  bool body_cut = false;            // longer than max_body_bytes: `body` holds the first part
  std::optional<std::string> date;  // the answer's Date header as sent, when it has one
};

// The error is "{url}: {the client's text}" when no answer arrived.
Result<Answer> exchange(const Outgoing& request, const ClientOptions& options);

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace tarvo::http
