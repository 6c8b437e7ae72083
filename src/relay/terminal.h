// The parts of the terminals' push protocol that the relay reads: query
// parameters, the command name of an "/iclock/" path, the record lines of an
// upload and the handshake answered when the gym server can't be reached.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.h"

namespace tarvo::relay {

// The value of the first query piece named exactly `key` (pieces split at
// "&", name before the first "="; pieces without "=" skipped), raw: no
// percent-decoding, no "+" handling. The query is the text after the first
// "?"; none without one.
std::optional<std::string_view> query_param(std::string_view url, std::string_view key);

// The path after "/iclock/" up to the first "?", with every trailing ".aspx"
// removed: "/iclock/cdata.aspx?SN=1" names "cdata".
std::string_view command_name(std::string_view url);

// The body's lines: decoded as above, split at every line feed, trailing
// carriage returns removed, lines that are empty or white space only dropped.
std::vector<std::string> body_lines(std::string_view body);

// Whether a request target may be handled and forwarded.
//   outside:    not under "/iclock/" once dot segments, percent-encoded dots,
//               slashes and backslashes and backslashes themselves are taken
//               into account; the relay answers 404.
//   unsendable: under "/iclock/" but holding bytes an HTTP client refuses or
//               rewrites (controls, space, DEL, "#"); answered 400 locally.
// A target that passes is forwarded byte for byte: it has no dot segment and
// nothing a client would normalise, so what reaches the gym server is
// exactly what was checked. Targets that would only be inside "/iclock/"
// after normalising ("/iclock/a/../cdata") are refused as outside too.
enum class TargetCheck { ok, outside, unsendable };
TargetCheck check_target(std::string_view target);

// True when `value` may be sent as an HTTP header value: visible bytes,
// spaces and tabs, no CR, LF, NUL or other controls.
bool valid_header_value(std::string_view value);

// `at` as an HTTP date (IMF-fixdate, always GMT): "Sun, 06 Nov 1994
// 08:49:37 GMT". Terminals set their clocks from the Date of each answer.
std::string http_date(std::chrono::system_clock::time_point at);

// The options the relay gives a terminal itself, for the serial number `sn`.
std::string default_handshake(std::string_view sn);

}  // namespace tarvo::relay
