/*
 * Creates libcurl easy handles and sets the options every outbound client shares. new_curl
 * initializes libcurl's global state once through call_once, even when several threads ask for
 * their first handle together.
 */
#include "util/http/curl.h"

#include <mutex>

namespace tarvo::http {

CurlEasy new_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlEasy(curl_easy_init(), curl_easy_cleanup);
}

void set_curl_basics(CURL* c, const std::string& url, char* error) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
}

}  // namespace tarvo::http
