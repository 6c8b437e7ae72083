/*
 * Checks for, fetches, verifies and installs program updates. check expands each endpoint template
 * with the target, arch and running version, then fetches a JSON manifest over a GET whose every
 * redirect is checked. It returns an Update only when the manifest's semantic version is newer
 * than the running one. download refuses to fetch unless the public key and the update's signature
 * both parse, then fetches the package under a size cap and verifies it in minisign fashion. That
 * means an Ed25519 signature over the data or its BLAKE2b hash, then the global signature over the
 * signature plus the trusted comment. install writes the verified executable durably over the path
 * settings_for found for the running file.
 */
#include "lib/updater.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "http/curl.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "util/path_text.h"

namespace tarvo::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kManifestCap = 1u << 20;   // 1 MiB
constexpr std::size_t kPackageCap = 512u << 20;  // 512 MiB
constexpr int kMaxRedirects = 8;

Result<void> sodium_ready() {
  // The function-local static runs initialisation once per process; later calls only read the
  // saved result, so a failed initialisation stays failed.
  static const int state = sodium_init();  // 0, or 1 when already done; -1 on failure
  if (state < 0) return err("the signature library could not be initialised");
  return {};
}

// ---------------------------------------------------------------------------
// Versions

// A semantic version: MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], with an
// optional leading "v". Build metadata takes no part in comparisons.
struct Version {
  std::array<std::uint64_t, 3> core{};
  std::vector<std::string> pre;
};

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
  // The 18-digit cap keeps n*10+digit within 64 bits, so 19 or more digits are rejected rather
  // than wrapped. Leading zeros are accepted: "007" gives 7.
  if (!all_digits(s) || s.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", and an empty input gives one empty piece,
// which the callers reject.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Build metadata is cut before the dash is sought, so "1.2.3-rc.1+b.5" leaves pre "rc.1" and
  // core "1.2.3", and a dash inside the metadata is ignored.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  std::string_view pre;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    // A trailing dash with nothing after it, as in "1.2.3-", is not a version.
    if (pre.empty()) return std::nullopt;
  }
  auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  Version v;
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number(parts[i]);
    if (!n) return std::nullopt;
    v.core[i] = *n;
  }
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

// <0, 0, >0 as a is older than, the same as, newer than b (semantic
// version precedence: a pre-release is older than its release).
int compare(const Version& a, const Version& b) {
  for (std::size_t i = 0; i < 3; ++i)
    if (a.core[i] != b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
  // When either side has no pre-release, two empty lists are equal and the one without a
  // pre-release is newer, so 1.2.3 beats 1.2.3-rc.1.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    // Identifiers are compared pairwise: two numeric ones by value (rc.2 before rc.10), two
    // alphanumeric ones by byte order, and a mixed pair puts the numeric one first.
    auto na = number(a.pre[i]), nb = number(b.pre[i]);
    if (na && nb) {
      if (*na != *nb) return *na < *nb ? -1 : 1;
    } else if (na || nb) {
      return na ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else if (int c = a.pre[i].compare(b.pre[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  // When every shared identifier is equal, the longer list is newer, so 1.0.0-alpha is older than
  // 1.0.0-alpha.1.
  if (a.pre.size() == b.pre.size()) return 0;
  return a.pre.size() < b.pre.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------
// HTTP

struct UrlParts {
  std::string scheme, host;
};

Result<UrlParts> url_parts(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return err("invalid address \"" + url + "\"");
  UrlParts parts;
  char* value = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &value, 0) == CURLUE_OK) parts.scheme = value;
  curl_free(value);
  value = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &value, 0) == CURLUE_OK) parts.host = value;
  curl_free(value);
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return parts;
}

bool is_loopback(const std::string& host) {
  // Only these literal forms count as loopback: "localhost", the bracketed IPv6 loopback, and any
  // host starting with "127.".
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Update traffic goes over HTTPS. Plain HTTP is accepted only to this
// machine (a local update server), and a redirect never leaves HTTPS.
Result<void> check_transport(const std::string& url, const std::string* from) {
  TRY(parts, url_parts(url));
  if (parts.scheme != "https" && parts.scheme != "http")
    return err("the update address \"" + url + "\" is neither https nor http");
  if (parts.scheme == "http" && !is_loopback(parts.host)) return err("the update address \"" + url + "\" is not https");
  // from is the address that answered with the redirect; an http hop is refused whenever that
  // address was https, even when the hop goes to a loopback host.
  if (from && parts.scheme == "http") {
    TRY(before, url_parts(*from));
    if (before.scheme == "https") return err("the update server redirected from https to http (" + url + ")");
  }
  return {};
}

struct Fetch {
  std::string accept;
  std::size_t cap = 0;
  std::chrono::milliseconds timeout{0};  // the whole exchange; 0 = none
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds stall_timeout{0};  // under 1 KiB/s for this long aborts
  std::string user_agent;
};

struct Response {
  long status = 0;
  std::string body;
};

// One GET, following redirects by hand so that every hop is checked.
Result<Response> get(std::string url, const Fetch& f) {
  TRY_VOID(check_transport(url, nullptr));
  for (int hop = 0;; ++hop) {
    // Each hop gets a fresh handle and a fresh Response, so a redirect's body never mixes into the
    // final answer.
    auto curl = http::new_curl();
    if (!curl) return err("the HTTP client could not be created");
    Response response;
    http::CappedBody body{&response.body, f.cap};
    char error[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    if (!f.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + f.accept).c_str());
    // Frees the header list on every return from this hop, including the early error returns
    // below.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);
    CURL* c = curl.get();
    http::set_curl_basics(c, url, error);
    http::collect_body(c, body);
    // The cap is enforced twice: curl refuses a declared size above it, and the capped body
    // reports cut when the received bytes pass it. Either case gives the same "larger than" error.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(f.cap));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!f.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, f.user_agent.c_str());
    if (f.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(f.timeout.count()));
    if (f.connect_timeout.count() > 0)
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(f.connect_timeout.count()));
    if (f.stall_timeout.count() > 0) {
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
      // Fewer than 1,024 bytes per second for the stall time aborts the transfer. The time is in
      // whole seconds and at least one, so 2,500 ms gives 2 s and 500 ms gives 1 s.
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(f.stall_timeout.count() / 1000)));
    }
    CURLcode rc = curl_easy_perform(c);
    if (body.cut || rc == CURLE_FILESIZE_EXCEEDED)
      return err(url + ": the answer is larger than " + std::to_string(f.cap >> 20) + " MiB");
    if (rc != CURLE_OK) return err(url + ": " + (error[0] ? std::string(error) : curl_easy_strerror(rc)));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // A 3xx with a Location continues the loop with the next address; a 3xx without one is
    // returned as is, for the caller to judge by its status.
    if (response.status >= 300 && response.status < 400) {
      char* location = nullptr;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
      if (location && *location) {
        // hop counts the redirects already followed, so eight are followed and the ninth is
        // refused.
        if (hop >= kMaxRedirects) return err(url + ": too many redirects");
        std::string next = location;
        TRY_VOID(check_transport(next, &url));
        url = std::move(next);
        continue;
      }
    }
    return response;
  }
}

std::string user_agent(const Settings& s) { return "Tarvo/" + s.current_version; }

// ---------------------------------------------------------------------------
// Manifest

std::optional<std::string> string_field(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Result<std::optional<Update>> read_manifest(const std::string& body, const Settings& s) {
  // Parsed without exceptions; a parse failure yields a discarded value, which is reported the
  // same way as a non-object.
  json m = json::parse(body, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return err("the update server sent an invalid manifest");
  auto version = string_field(m, "version");
  if (!version) return err("the update manifest has no version");
  auto newer = parse_version(*version);
  if (!newer) return err("the update manifest's version \"" + *version + "\" is not a semantic version");
  auto current = parse_version(s.current_version);
  if (!current) return err("the running version \"" + s.current_version + "\" is not a semantic version");
  // An equal or older version means no update and is answered as an empty optional rather than an
  // error.
  if (compare(*newer, *current) <= 0) return std::optional<Update>();

  Update u;
  u.version = *version;
  // The leading v is dropped from the stored version; the string cannot be empty here because it
  // parsed as a version.
  if (u.version[0] == 'v' || u.version[0] == 'V') u.version.erase(0, 1);
  u.current_version = s.current_version;
  u.notes = string_field(m, "notes");
  u.date = string_field(m, "pub_date");
  const json* package = &m;
  // A top-level url means one package for every platform; otherwise the package is the object
  // under the "<target>-<arch>" key of platforms.
  if (!string_field(m, "url")) {
    const std::string key = s.target + "-" + s.arch;
    auto platforms = m.find("platforms");
    if (platforms == m.end() || !platforms->is_object() || !platforms->contains(key) || !(*platforms)[key].is_object())
      return err("the update manifest has no package for " + key);
    package = &(*platforms)[key];
  }
  auto url = string_field(*package, "url");
  if (!url || url->empty()) return err("the update manifest has no package address");
  auto signature = string_field(*package, "signature");
  // A signature made only of whitespace counts as missing.
  if (!signature || signature->find_first_not_of(" \t\r\n") == std::string::npos)
    return err("the update is not signed");
  u.url = *url;
  u.signature = *signature;
  return std::optional<Update>(std::move(u));
}

// ---------------------------------------------------------------------------
// minisign

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return s;
}

// out is sized to the text length, which is never less than the decoded length. Whitespace inside
// the text is skipped, and the whole trimmed text must be consumed or the result is refused.
std::optional<std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (auto line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// A minisign file given as its text or as the base64 of its text.
std::optional<std::string> file_text(std::string_view given) {
  // Text that already starts with the untrusted-comment header is used as is; otherwise its base64
  // decoding must start with that header. Anything else gives none, which parse_public_key then
  // treats as a bare key line.
  given = trim(given);
  if (given.substr(0, kUntrusted.size()) == kUntrusted) return std::string(given);
  auto decoded = base64_decode(given);
  if (decoded && std::string_view(*decoded).substr(0, kUntrusted.size()) == kUntrusted) return decoded;
  return std::nullopt;
}

struct PublicKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

Result<PublicKey> parse_public_key(std::string_view given) {
  const auto invalid = err("the update public key is invalid");
  std::optional<std::string> key_line;
  if (auto text = file_text(given)) {
    auto lines = lines_of(*text);
    if (lines.size() < 2) return invalid;
    key_line = std::string(lines[1]);
  } else {
    key_line = std::string(trim(given));
  }
  auto raw = base64_decode(*key_line);
  // The decoded key must be exactly the two algorithm bytes "Ed", an 8-byte key id and the 32-byte
  // public key, 42 bytes in all.
  if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || raw->compare(0, 2, "Ed") != 0) return invalid;
  PublicKey pk;
  std::memcpy(pk.id.data(), raw->data() + 2, 8);
  std::memcpy(pk.key.data(), raw->data() + 10, pk.key.size());
  return pk;
}

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
};

Result<Signature> parse_signature(std::string_view given) {
  if (trim(given).empty()) return err("the update is not signed");
  const auto malformed = err("the update's signature is malformed");
  auto text = file_text(given);
  if (!text) return malformed;
  auto lines = lines_of(*text);
  // Lines are, in order: untrusted comment, signature, trusted comment, global signature. Extra
  // lines, such as one left by a trailing newline, are ignored.
  if (lines.size() < 4 || lines[2].substr(0, kTrusted.size()) != kTrusted) return malformed;
  auto raw = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!raw || raw->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    return malformed;
  Signature sig;
  // "ED" marks a signature over the BLAKE2b hash of the data and "Ed" one over the data itself;
  // verify_minisign hashes or not accordingly.
  if (raw->compare(0, 2, "ED") == 0) sig.prehashed = true;
  else if (raw->compare(0, 2, "Ed") != 0) return err("the update's signature uses an unknown algorithm");
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, crypto_sign_BYTES);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global.data(), global->data(), crypto_sign_BYTES);
  return sig;
}

}  // namespace

// ---------------------------------------------------------------------------

Settings settings_for(const std::vector<std::string>& endpoints, const std::string& pubkey,
                      const std::string& current_version) {
  Settings s;
  s.endpoints = endpoints;
  s.pubkey = pubkey;
  s.current_version = current_version;
  // The target is fixed here and reaches manifests through {{target}} and the "<target>-<arch>"
  // package key.
  s.target = "linux";
  s.arch = platform::machine_arch();
  if (auto exe = platform::current_exe()) {
    // Once an update has replaced the running file, the kernel names the
    // old one "<path> (deleted)"; the file to replace is still <path>.
    std::string path = path_to_utf8(*exe);
    constexpr std::string_view deleted = " (deleted)";
    // The suffix is removed only when the path with the suffix does not exist, so a file really
    // named with that suffix keeps its name.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0 &&
        !fs::exists(path_from_utf8(path)))
      path.resize(path.size() - deleted.size());
    s.install_path = path_from_utf8(path);
  }
  return s;
}

// Scans left to right, replacing a known placeholder found at the current position and copying any
// other byte, so ".../{{arch}}/x" with arch "aarch64" gives ".../aarch64/x". Unknown braces are
// copied unchanged.
std::string endpoint_url(std::string_view templ, const Settings& settings) {
  const std::pair<std::string_view, const std::string*> fills[] = {{"{{target}}", &settings.target},
                                                                   {"{{arch}}", &settings.arch},
                                                                   {"{{current_version}}", &settings.current_version}};
  std::string out;
  std::size_t i = 0;
  while (i < templ.size()) {
    bool filled = false;
    for (const auto& [name, value] : fills) {
      if (templ.substr(i, name.size()) == name) {
        out += *value;
        i += name.size();
        filled = true;
        break;
      }
    }
    if (!filled) out += templ[i++];
  }
  return out;
}

Result<std::optional<Update>> check(const Settings& settings) {
  if (settings.endpoints.empty()) return err("no update endpoint is configured");
  Fetch f;
  f.accept = "application/json";
  f.cap = kManifestCap;
  f.timeout = settings.timeout;
  f.user_agent = user_agent(settings);
  std::string last_error;
  // Endpoints are tried in order, and only a failure to get any answer moves on to the next; a
  // server that answers with another status ends the check.
  for (const auto& templ : settings.endpoints) {
    auto response = get(endpoint_url(templ, settings), f);
    if (!response) {
      last_error = response.error();
      continue;  // no answer: the next endpoint may answer
    }
    // Status 204 means no update is offered.
    if (response->status == 204) return std::optional<Update>();
    if (response->status != 200)
      return err("the update server answered with status " + std::to_string(response->status));
    return read_manifest(response->body, settings);
  }
  return err("the update server could not be reached: " + last_error);
}

Result<std::string> download(const Settings& settings, const Update& update) {
  // Refuse before fetching anything when the update cannot be verified.
  TRY_VOID(parse_public_key(settings.pubkey));
  TRY_VOID(parse_signature(update.signature));
  Fetch f;
  f.cap = kPackageCap;
  // The package has no overall time limit: settings.timeout bounds connecting and, through the
  // stall check, each slow stretch, so a slow but steady download may run long.
  f.connect_timeout = settings.timeout;
  f.stall_timeout = settings.timeout;
  f.user_agent = user_agent(settings);
  auto response = get(update.url, f);
  if (!response) return err("the update could not be downloaded: " + response.error());
  if (response->status != 200)
    return err("the update could not be downloaded: the server answered with status " +
               std::to_string(response->status));
  TRY_VOID(verify_minisign(response->body, update.signature, settings.pubkey));
  return std::move(response->body);
}

Result<void> verify_minisign(std::string_view data, std::string_view signature, std::string_view pubkey) {
  TRY_VOID(sodium_ready());
  TRY(pk, parse_public_key(pubkey));
  TRY(sig, parse_signature(signature));
  // The key id in the signature must equal the public key's; a mismatch is reported before any
  // signature is verified.
  if (sig.key_id != pk.id) return err("the update is signed with another key");

  int ok;
  if (sig.prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, pk.key.data());
  } else {
    ok = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size(), pk.key.data());
  }
  if (ok != 0) return err("the update's signature does not match its package");

  // The global signature covers the 64 signature bytes followed by the trusted comment text, which
  // ties that comment to this signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  signed_comment += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global.data(), reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), pk.key.data()) != 0)
    return err("the update's trusted comment does not match its signature");
  return {};
}

// On Linux an update package is the program's single executable file (no
// installer, no archive): installing it means replacing this executable.
// The new file is written beside the old one and renamed over it, so the
// target is either the old program or the whole new one, never a mix; the
// running process keeps its own copy open until it restarts.
Result<void> install(const Settings& settings, const std::string& package) {
  const fs::path& target = settings.install_path;
  // install_path is empty when settings_for could not learn where the running file is.
  if (target.empty()) return err("the update cannot be installed: this program's file is unknown");
  // The package must begin with the four-byte ELF magic, the executable format this install step
  // replaces.
  if (package.size() < 4 || package.compare(0, 4,
                                            "\x7f"
                                            "ELF") != 0)
    return err("the update cannot be installed: the package is not a program for this system");
  // Written beside the old file under a name of its own, flushed, renamed
  // over it; on a failure the part file is removed and the old file stays.
  if (auto written = platform::files::write_durably(target, package, 0755); !written)
    return err("the update cannot be installed: " + path_to_utf8(target) + ": " + written.error());
  return {};
}

}  // namespace tarvo::updater
