// Small Unicode helpers for device settings typed by people: white space is
// the Unicode White_Space set, control characters are U+0000-U+001F and
// U+007F-U+009F. Texts are UTF-8; a byte that is not part of a valid
// sequence reads as U+FFFD.
#pragma once

#include <string_view>

namespace tarvo {

bool is_white_space(char32_t c);
bool is_control(char32_t c);

// Calls `visit(code_point)` for each character; stops early when it returns
// true and answers whether it did.
template <class Visit>
bool any_code_point(std::string_view text, Visit visit);

// `text` without leading and trailing white space.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);

// ---- implementation ----

// Decodes the character at text[i], advancing i past it.
char32_t next_code_point(std::string_view text, std::size_t& i);

template <class Visit>
bool any_code_point(std::string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();)
    if (visit(next_code_point(text, i))) return true;
  return false;
}

}  // namespace tarvo
