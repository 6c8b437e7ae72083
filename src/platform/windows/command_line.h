// Command-line words as Windows programs split them back (CommandLineToArgvW
// and the C run time): one quoting rule for every command line we build.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::platform::win {

// One argument: bare when it is not empty and holds no blank, tab, newline,
// vertical tab or quote; otherwise between double quotes, where backslashes
// are literal except before a quote (or the closing quote): there each is
// doubled and the quote escaped. Works on UTF-8 and UTF-16 text alike.
template <class Char>
std::basic_string<Char> quote_argument(std::basic_string_view<Char> arg) {
  constexpr Char special[] = {Char(' '), Char('\t'), Char('\n'), Char('\v'), Char('"'), Char(0)};
  if (!arg.empty() && arg.find_first_of(special) == std::basic_string_view<Char>::npos)
    return std::basic_string<Char>(arg);
  std::basic_string<Char> out(1, Char('"'));
  std::size_t backslashes = 0;
  for (Char c : arg) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    out.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, Char('\\'));
  out.push_back(Char('"'));
  return out;
}

}  // namespace tarvo::platform::win
