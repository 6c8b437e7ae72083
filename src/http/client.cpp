/*
 * Sends one request per exchange call on its own libcurl handle: headers, method, body, timeouts
 * and an optional cancel flag are set on it. collect_body gathers the answer into answer.body,
 * limited to max_body_bytes, and status and Date are read once the transfer ends. is_utf8 is a
 * standalone UTF-8 validator used by other code.
 */
#include "http/client.h"

#include "http/curl.h"

#include <cstdint>
#include <memory>

namespace tarvo::http {
namespace {

// libcurl calls this during the transfer; a nonzero return aborts it, so setting the flag ends the
// exchange with an error.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

Result<Answer> exchange(const Outgoing& request, const ClientOptions& options) {
  auto handle = new_curl();
  if (!handle) return err(request.url + ": the HTTP client could not be created");
  CURL* c = handle.get();

  Answer answer;
  CappedBody sink{&answer.body, options.max_body_bytes};
  char error[CURL_ERROR_SIZE] = {0};

  curl_slist* headers = nullptr;
  // Without these, curl would add a form content type to a POST and ask
  // large POSTs to wait for "100 Continue".
  headers = curl_slist_append(
      headers, request.content_type ? ("Content-Type: " + *request.content_type).c_str() : "Content-Type:");
  headers = curl_slist_append(headers, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);

  set_curl_basics(c, request.url, error);
  // An empty proxy string makes libcurl use no proxy, even one named in the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  collect_body(c, sink);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    // Other methods reuse POST's body setup with the method name replaced, so "PUT" sends `body`
    // as a PUT.
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // Zero leaves libcurl's own default in place.
  if (options.connect_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  if (options.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.cancel) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, options.cancel);
  }

  CURLcode rc = curl_easy_perform(c);
  // A write error while the sink reports the cap was reached is not a failure: the answer is kept
  // with body_cut set.
  if (rc == CURLE_WRITE_ERROR && sink.cut) {
    answer.body_cut = true;
  } else if (rc != CURLE_OK) {
    return err(request.url + ": " + (error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_header* date = nullptr;
  // Index 0 with request -1 asks for the Date header of the last answer the handle received.
  if (curl_easy_header(c, "Date", 0, CURLH_HEADER, -1, &date) == CURLHE_OK && date && date->value)
    answer.date = std::string(date->value);
  return answer;
}

// Rejects overlong forms, surrogates and code points past U+10FFFF: C3 A9 decodes to U+00E9 and
// passes, ED A0 80 decodes to U+D800 and fails, and C0 or C1 never lead.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A multi-byte sequence cut off by the end of the text fails.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace tarvo::http
