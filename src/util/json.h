#pragma once

#include <nlohmann/json.hpp>

namespace tarvo {
// Objects keep their keys in insertion order: records are sent in their declared order.
using json = nlohmann::ordered_json;
// Serialises without throwing on invalid UTF-8 (bad bytes become U+FFFD).
inline std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace tarvo
