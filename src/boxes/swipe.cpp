/*
 * Parses a gate box's request target into a Swipe. parse_swipe cuts off any query or fragment,
 * splits the path at slashes while dropping empty pieces, and picks the way from the piece count
 * and the leading "api" (and "close"). script_number and card_of then validate the two remaining
 * pieces, and any failure yields nullopt.
 */
#include "boxes/swipe.h"

#include <vector>

namespace tarvo::boxes {
namespace {

std::optional<std::uint32_t> script_number(std::string_view piece) {
  if (!piece.starts_with("script")) return std::nullopt;
  std::string_view rest = piece.substr(6);
  if (rest.empty()) return 1u;
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // This is checked after each digit, so "script4294967296" fails instead of wrapping, and the
    // 64-bit value can never overflow first.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Space plus tab, newline, vertical tab, form feed and carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::optional<std::string> card_of(std::string_view piece) {
  while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
  if (piece.empty() || piece.size() > 32) return std::nullopt;
  for (char c : piece) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return std::nullopt;
  }
  return std::string(piece);
}

}  // namespace

std::optional<Swipe> parse_swipe(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view piece = path.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  Swipe swipe;
  std::string_view script, card;
  // Example: "/api//script7/AB12?x=1" gives the pieces api, script7 and AB12, so the way is in,
  // the script is 7 and the card is AB12.
  if (pieces.size() == 3 && pieces[0] == "api") {
    swipe.way = "in";
    script = pieces[1];
    card = pieces[2];
  } else if (pieces.size() == 4 && pieces[0] == "api" && pieces[1] == "close") {
    swipe.way = "out";
    script = pieces[2];
    card = pieces[3];
  } else {
    return std::nullopt;
  }
  auto number = script_number(script);
  auto c = card_of(card);
  if (!number || !c) return std::nullopt;
  swipe.script = *number;
  swipe.card = std::move(*c);
  return swipe;
}

}  // namespace tarvo::boxes
