// libcurl as every outbound client of the program sets it up.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tarvo::http {

using CurlEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A fresh easy handle (null when libcurl can't make one); libcurl's global
// state is set up once, before the first handle.
CurlEasy new_curl();

// What every exchange sets: the address; http and https only; redirects left
// to the caller, so that each hop can be checked; no signals (the clients run
// on many threads); this machine reached directly, never through a proxy;
// libcurl's error text written to `error` (CURL_ERROR_SIZE bytes).
void set_curl_basics(CURL* c, const std::string& url, char* error);

// An answer's body read into `text` up to `cap` bytes. A longer body stops
// the transfer (libcurl then fails with CURLE_WRITE_ERROR) with `cut` set and
// the first `cap` bytes kept.
struct CappedBody {
  std::string* text;
  std::size_t cap;
  bool cut = false;
};

// Sets `c` to write its answer's body into `body`, which must outlive the
// transfer.
void collect_body(CURL* c, CappedBody& body);

}  // namespace tarvo::http
