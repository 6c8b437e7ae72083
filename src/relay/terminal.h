// The parts of the terminals' push protocol that the relay reads: query
// parameters, the command name of an "/iclock/" path, the record lines of an
// upload and the handshake answered when the gym server can't be reached.
#pragma once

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

// The options the relay gives a terminal itself, for the serial number `sn`.
std::string default_handshake(std::string_view sn);

}  // namespace tarvo::relay
