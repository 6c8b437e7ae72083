#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace tarvo {
// Objects keep their keys in insertion order: records are sent in their declared order.
using json = nlohmann::ordered_json;
// Serialises without throwing on invalid UTF-8 (bad bytes become U+FFFD).
inline std::string dump_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// What stopped a checked parse (parse_json_checked).
enum class JsonFault { none, malformed, repeated_key, too_deep, too_many_keys };

// Bounds of a checked parse; the default is none.
struct JsonBounds {
  std::size_t depth = std::numeric_limits<std::size_t>::max();  // containers within containers, the outermost 1
  std::size_t keys = std::numeric_limits<std::size_t>::max();   // keys of one object
};

struct JsonParse {
  // The document; when the parse stopped at a fault, what was read before it
  // (a discarded value for a malformed text).
  json value;
  JsonFault fault = JsonFault::none;
  // At a fault other than a malformed text, the object keys from the top of
  // the document down to it (arrays on the way add nothing): for a repeated
  // key or one key too many, that key last; for a container nested too deep,
  // the key whose value it is.
  std::vector<std::string> path;
};

// Parses `text` without throwing, stopping at the first key given twice in
// one object (the parser would silently keep one of them) or the first
// container or key beyond `bounds`. Linear in the text's length, whatever
// the number of keys.
JsonParse parse_json_checked(std::string_view text, const JsonBounds& bounds = {});

// Parses `text` without throwing (a malformed text gives a discarded value)
// and looks for a key given twice in one object, at any depth. `repeated`
// receives the object keys from the top of the document down to the first
// repeated key, that key last (arrays on the way add nothing); it stays
// empty when every key is unique. The parse stops at that key.
inline json parse_json_unique(std::string_view text, std::vector<std::string>& repeated) {
  JsonParse parsed = parse_json_checked(text);
  repeated.clear();
  if (parsed.fault == JsonFault::repeated_key) repeated = std::move(parsed.path);
  return std::move(parsed.value);
}

// The bridge's text for an argument it can't take.
inline std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The bridge's answer to a call whose message has a fault at `path` (as
// parse_json_checked gives it): inside the arguments, an argument error of
// the top-level argument it lies in; elsewhere, a malformed call.
inline std::string call_fault_text(std::string_view command, const std::vector<std::string>& path,
                                   std::string_view reason) {
  if (path.size() >= 2 && path[0] == "args") return invalid_args_text(command, path[1], reason);
  return "malformed command call";
}

// The bridge's answer to a call whose message repeats a key (`repeated` as
// parse_json_unique gives it).
inline std::string repeated_key_text(std::string_view command, const std::vector<std::string>& repeated) {
  return call_fault_text(command, repeated, repeated.empty() ? "" : "duplicate field `" + repeated.back() + "`");
}

// Bounds on one call from the page, far above what the page sends: the
// largest arguments are a gym's whole backup as text (backup_write), which
// grows with years of visits, and a receipt's bytes (print_raw).
struct CallLimits {
  std::size_t bytes = std::size_t{512} << 20;  // the message's whole text
  std::size_t depth = 64;                      // nesting inside the arguments object, which counts 1
  std::size_t keys = 10'000;                   // keys of one object
};

struct CommandCall {
  std::string name;
  json args;  // an empty object when the message has none
};

// Reads the message of one call, {"cmd": name, "args": {...}}. A malformed
// message, a repeated key or one beyond `limits` is refused with the text
// the page gets, without reading the rest of the message; a text over the
// byte limit is refused before it is parsed.
Result<CommandCall> read_command_call(std::string_view text, const CallLimits& limits = {});

}  // namespace tarvo
