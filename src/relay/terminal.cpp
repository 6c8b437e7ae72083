/*
 * Reads the terminals' push requests for the relay. Query values and command names come back as
 * views into the URL, an upload body becomes its non-blank lines, and a request target is sorted
 * into forwardable, outside or unsendable. It also builds the relay's own answers: an HTTP date
 * and a default option list. Nothing keeps state between calls; only_white_space relies on
 * body_lines having run the text through utf8_lossy first.
 */
#include "relay/terminal.h"

#include <cstdint>
#include <cstdio>

namespace tarvo::relay {
namespace {

// Unicode White_Space.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed text made by utf8_lossy.
bool only_white_space(std::string_view s) {
  // The sequence length comes from the lead byte alone, since the input is well formed, and the
  // inner bound stops at the string's end. Example: bytes C2 A0 give len 2 and cp = (0x02 << 6) |
  // 0x20 = 0xA0, a no-break space, so the piece still counts as blank.
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    if (!is_white_space(cp)) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> query_param(std::string_view url, std::string_view key) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(q + 1);
  // Each pass takes the piece up to the next "&": "?a&SN=7" skips "a" (no "=") and returns "7".
  // The first matching piece wins, so a later duplicate is never seen.
  for (;;) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == key) return piece.substr(eq + 1);
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string_view command_name(std::string_view url) {
  constexpr std::string_view prefix = "/iclock/";
  std::string_view rest = url.starts_with(prefix) ? url.substr(prefix.size()) : url;
  std::string_view name = rest.substr(0, rest.find('?'));
  while (name.ends_with(".aspx")) name.remove_suffix(5);
  return name;
}

std::vector<std::string> body_lines(std::string_view body) {
  std::string text = utf8_lossy(body);
  std::vector<std::string> lines;
  std::string_view rest = text;
  for (;;) {
    auto nl = rest.find('\n');
    std::string_view piece = rest.substr(0, nl);
    while (piece.ends_with('\r')) piece.remove_suffix(1);
    if (!only_white_space(piece)) lines.emplace_back(piece);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "%2e", "%2f" or "%5c" (any case) at `i`: an encoded dot, slash or backslash.
bool encoded_separator(std::string_view path, std::size_t i) {
  // The bound requires both hex digits to lie inside the path; only the second is lowered, since
  // the first must be a digit.
  if (path[i] != '%' || i + 2 >= path.size()) return false;
  char hi = path[i + 1], lo = lower(path[i + 2]);
  return (hi == '2' && (lo == 'e' || lo == 'f')) || (hi == '5' && lo == 'c');
}

}  // namespace

TargetCheck check_target(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  // Anything a server could read as another separator or a dot: refused
  // outright, so the path checked below is the path the upstream resolves.
  bool plain = true;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '\\' || encoded_separator(path, i)) plain = false;
  if (plain) {
    // start may equal the size, so the empty segment after a trailing slash is still visited.
    // "/iclock/a/../cdata" splits into "", "iclock", "a", "..", "cdata" and is refused.
    for (std::size_t start = 0; start <= path.size();) {
      auto slash = path.find('/', start);
      std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
      if (segment == "." || segment == "..") plain = false;
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  if (!plain || !path.starts_with("/iclock/")) return TargetCheck::outside;
  // The whole target, query included, is scanned here, while the separator checks above look only
  // at the path.
  for (char ch : target) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '#') return TargetCheck::unsendable;
  }
  return TargetCheck::ok;
}

bool valid_header_value(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    // Tab is the only control let through; bytes from 0x80 up pass unchanged.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string http_date(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  static const char* const day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Truncates to whole seconds, then splits at the day boundary. c_encoding gives 0 for Sunday,
  // matching day_names, and months 1 to 12 index month_names after subtracting 1.
  auto seconds = floor<std::chrono::seconds>(at);
  auto day = floor<days>(seconds);
  year_month_day date{day};
  hh_mm_ss<std::chrono::seconds> time{seconds - day};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", day_names[weekday{day}.c_encoding()],
                static_cast<unsigned>(date.day()), month_names[static_cast<unsigned>(date.month()) - 1],
                static_cast<int>(date.year()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return text;
}

std::string default_handshake(std::string_view sn) {
  // The options follow the serial line one per line, joined by "\n" with no trailing line feed.
  std::string text = "GET OPTION FROM: ";
  text.append(sn);
  text +=
      "\nATTLOGStamp=9999"
      "\nOPERLOGStamp=9999"
      "\nATTPHOTOStamp=9999"
      "\nErrorDelay=30"
      "\nDelay=5"
      "\nTransTimes=00:00;14:05"
      "\nTransInterval=1"
      "\nTransFlag=TransData AttLog EnrollUser ChgUser EnrollFP ChgFP FACE"
      "\nRealtime=1"
      "\nEncrypt=None";
  return text;
}

}  // namespace tarvo::relay
