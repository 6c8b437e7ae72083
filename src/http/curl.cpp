/*
 * Creates libcurl easy handles, setting up libcurl's global state only on the first call even
 * across threads, and applies the settings every outbound exchange shares. The body collector
 * keeps at most `cap` bytes of an answer by making its write callback refuse the piece that would
 * pass the cap.
 */
#include "http/curl.h"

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

namespace {

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<CappedBody*>(user);
  const std::size_t n = size * count;
  // With cap 10 and 7 bytes held, a 5-byte piece appends 3, sets cut and returns 0, which libcurl
  // takes as a failed write.
  const std::size_t room = body->cap - body->text->size();
  if (n > room) {
    body->text->append(data, room);
    body->cut = true;
    return 0;  // stops the transfer
  }
  body->text->append(data, n);
  return n;
}

}  // namespace

void collect_body(CURL* c, CappedBody& body) {
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
}

}  // namespace tarvo::http
