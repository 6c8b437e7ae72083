// Web relay boxes: one plain HTTP GET of the gate's path; the box times its
// own output. The answer's status line decides: 400-599 is a failure,
// anything else (no answer, no status, not HTTP) is success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gate/driver.h"
#include "util/result.h"

namespace tarvo::gate {

// The host trimmed; refused with "not a box address: {host}" when empty or
// holding "/", "?", "#", a space or a control character.
Result<std::string> box_host(std::string_view host);
// The path trimmed and starting with "/"; refused with "not a box path:
// {path}" when it holds white space or a control character.
Result<std::string> box_path(std::string_view path);

std::string box_request(std::string_view host, std::string_view path);

// The status of an answer: on its first line, when that line (after leading
// white space, in any case) begins with "HTTP", the first run of exactly
// three digits whose value is 100-599.
std::optional<int> box_status(std::string_view answer);

// One request to the box, as gate_open runs it under the device lock.
Result<void> open_web_box(const WebBox& gate);

}  // namespace tarvo::gate
