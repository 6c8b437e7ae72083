// The gate boxes' swipe calls: "/api/script{n}/{card}" for the way in and
// "/api/close/script{n}/{card}" for the way out. Empty path pieces don't
// count, a query or fragment is ignored, nothing is percent-decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::boxes {

struct Swipe {
  std::string way;  // "in" or "out"
  std::uint32_t script = 1;
  std::string card;
};

// The script piece: "script" alone is script 1; otherwise a decimal number
// with an optional "+" that fits 32 bits. The card: 1 to 32 ASCII letters and
// digits once surrounding white space is removed.
std::optional<Swipe> parse_swipe(std::string_view url);

}  // namespace tarvo::boxes
