/*
 * Fetches a URL with GET through libcurl, a fresh easy handle per hop, and follows redirects
 * itself: a 3xx answer with a Location is checked by check_redirect and the loop starts a new
 * transfer to it. on_body sees every piece of every hop through that hop's Transfer. It drops
 * redirect bodies, keeps at most kErrorBodyCap bytes of an error body and hands any other body to
 * the caller's sink. Origins come from origin_of, which uses libcurl's URL parser, so the
 * Authorization header is sent only while the current hop is on the first address's origin.
 */
#include "host_move/download.h"

#include "http/curl.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace tarvo::host_move {

namespace {

constexpr std::size_t kErrorBodyCap = 64 * 1024;

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::optional<Origin> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) {
    char* value = nullptr;
    std::string out;
    if (curl_url_get(u.get(), which, &value, flags) == CURLUE_OK && value) out = value;
    curl_free(value);
    return out;
  };
  Origin o{lower(part(CURLUPART_SCHEME, 0)), lower(part(CURLUPART_HOST, 0)), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  return o;
}

struct Transfer {
  CURL* curl = nullptr;
  const BodySink* sink = nullptr;
  std::optional<long> status;  // known once the body starts
  std::string error_body;
  std::optional<std::string> sink_error;
};

// Runs for each body piece of a hop; returning n lets libcurl go on, returning 0 makes it end the
// transfer with a write error.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t->status) {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    t->status = status;
  }
  if (*t->status >= 300 && *t->status < 400) return n;  // a redirect's own body
  if (*t->status >= 400) {
    // Appends only what still fits: with 65,000 bytes kept and a 4,096-byte piece, 536 bytes are
    // added; once full, 0 are added, yet n is returned so the transfer still completes.
    t->error_body.append(data, std::min(n, kErrorBodyCap - std::min(kErrorBodyCap, t->error_body.size())));
    return n;
  }
  auto written = (*t->sink)(std::string_view(data, n));
  if (!written) {
    t->sink_error = written.error();
    return 0;
  }
  return n;
}

Error failed(const std::string& reason) { return err("download_failed: " + reason); }

}  // namespace

Result<void> check_redirect(const std::string& from, const std::string& to) {
  auto before = origin_of(from);
  auto there = origin_of(to);
  if (!there) return err("redirected to \"" + to + "\", which is not an http or https address");
  if (before && before->scheme == "https" && there->scheme == "http")
    return err("redirected from https to http (" + to + ")");
  return {};
}

bool same_origin(const std::string& a, const std::string& b) {
  auto x = origin_of(a), y = origin_of(b);
  return x && y && *x == *y;
}

// Each byte is escaped on its own: "a b/c" becomes "a%20b%2Fc", and a two-byte UTF-8 character
// becomes two escapes.
std::string percent_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

Result<DownloadAnswer> download(const std::string& first_url, const DownloadOptions& options, const BodySink& sink) {
  const auto first = origin_of(first_url);
  if (!first) return failed("the address \"" + first_url + "\" is not an http or https address");
  std::string url = first_url;
  Origin here = *first;

  // hop counts redirects already followed; with max_redirects 5, five are followed and a sixth 3xx
  // answer with a Location fails.
  for (int hop = 0;; ++hop) {
    auto curl = http::new_curl();
    if (!curl) return failed("the HTTP client could not be created");
    CURL* c = curl.get();
    Transfer t;
    t.curl = c;
    t.sink = &sink;
    char error[CURL_ERROR_SIZE] = {0};

    curl_slist* headers = nullptr;
    for (const auto& h : options.headers) headers = curl_slist_append(headers, h.c_str());
    // Compared per hop, so after a redirect to another scheme, host or port the header is left
    // out.
    if (!options.authorization.empty() && here == *first)
      headers = curl_slist_append(headers, ("Authorization: " + options.authorization).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);

    http::set_curl_basics(c, url, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Aborts when under 1 byte per second arrives for the read timeout in whole seconds: 180000 ms
    // gives 180 s, anything under 1000 ms gives 1 s.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(options.read_timeout.count() / 1000)));
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(c);
    // Checked before rc, because a sink failure makes libcurl report a write error and the sink's
    // own text is the reason worth returning.
    if (t.sink_error) return failed(*t.sink_error);
    if (rc != CURLE_OK) return failed(error[0] ? std::string(error) : curl_easy_strerror(rc));

    DownloadAnswer answer;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (answer.status >= 300 && answer.status < 400) {
      char* location = nullptr;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
      // A 3xx answer without a Location is returned like any other status.
      if (location && *location) {
        if (hop >= options.max_redirects) return failed("too many redirects");
        std::string next = location;
        if (auto allowed = check_redirect(url, next); !allowed) return failed(allowed.error());
        here = *origin_of(next);
        url = std::move(next);
        continue;
      }
    }
    answer.error_body = std::move(t.error_body);
    return answer;
  }
}

}  // namespace tarvo::host_move
