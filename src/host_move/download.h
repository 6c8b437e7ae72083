// The gym move's downloads: blocking GETs whose bodies are streamed to the
// caller (never held whole), with redirects followed by hand so that every
// hop is checked.
//
// Redirect rules: at most `max_redirects` hops; only to http or https; never
// from https to http; the Authorization header goes only to the origin
// (scheme, host and port) of the first address, never to another one.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarvo::host_move {

struct DownloadOptions {
  std::chrono::milliseconds connect_timeout{20000};
  // A read that brings nothing for this long ends the download.
  std::chrono::milliseconds read_timeout{180000};
  int max_redirects = 5;
  std::string authorization;         // the whole header value, sent to the first origin only
  std::vector<std::string> headers;  // "Name: value", sent on every hop
};

struct DownloadAnswer {
  long status = 0;
  // For a status of 400 or above: the start of the body (at most 64 KiB);
  // such bodies never reach the sink.
  std::string error_body;
};

// Receives the body of an answer below 400, piece by piece; an error stops
// the download and becomes its error.
using BodySink = std::function<Result<void>(std::string_view)>;

// The answer, or "download_failed: {reason}" when none arrived, a hop was
// refused, or the sink failed.
Result<DownloadAnswer> download(const std::string& url, const DownloadOptions& options, const BodySink& sink);

// Whether a redirect from `from` to `to` may be followed: `to` is an http or
// https address and does not go from https to http. The error is the reason.
Result<void> check_redirect(const std::string& from, const std::string& to);

// Whether two addresses share scheme, host and port (default ports filled in).
bool same_origin(const std::string& a, const std::string& b);

// `text` percent-encoded so that it stands for itself as one path segment or
// one query value (everything but A-Z a-z 0-9 - . _ ~ is escaped).
std::string percent_encode(std::string_view text);

}  // namespace tarvo::host_move
