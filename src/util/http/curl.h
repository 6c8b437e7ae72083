// libcurl as every outbound client of the program sets it up.
#pragma once

#include <curl/curl.h>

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

}  // namespace tarvo::http
