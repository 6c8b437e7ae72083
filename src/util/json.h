#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo {
// Objects keep their keys in insertion order: records are sent in their declared order.
using json = nlohmann::ordered_json;
// Serialises without throwing on invalid UTF-8 (bad bytes become U+FFFD).
inline std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parses `text` without throwing (a malformed text gives a discarded value)
// and looks for a key given twice in one object, at any depth: the parser
// would silently keep the last one. `repeated` receives the object keys from
// the top of the document down to the first repeated key, that key last
// (arrays on the way add nothing); it stays empty when every key is unique.
inline json parse_json_unique(std::string_view text, std::vector<std::string>& repeated) {
  repeated.clear();
  struct Frame {
    bool object = false;
    std::set<std::string> keys;
    std::string key;  // the key whose value is being read
  };
  std::vector<Frame> frames;
  json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: frames.push_back({true, {}, {}}); break;
      case json::parse_event_t::array_start: frames.push_back({false, {}, {}}); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case json::parse_event_t::key: {
        if (frames.empty()) break;
        auto& frame = frames.back();
        frame.key = parsed.get<std::string>();
        if (repeated.empty() && !frame.keys.insert(frame.key).second) {
          for (const auto& f : frames)
            if (f.object) repeated.push_back(f.key);
        }
        break;
      }
      case json::parse_event_t::value: break;
    }
    return true;
  };
  return json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
}

// The bridge's text for an argument it can't take.
inline std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The bridge's answer to a call whose message repeats a key (`repeated` as
// parse_json_unique gives it): inside the arguments, an argument error of
// the top-level argument it lies in; elsewhere, a malformed call.
inline std::string repeated_key_text(std::string_view command, const std::vector<std::string>& repeated) {
  if (repeated.size() >= 2 && repeated[0] == "args")
    return invalid_args_text(command, repeated[1], "duplicate field `" + repeated.back() + "`");
  return "malformed command call";
}
}  // namespace tarvo
