/*
 * Copies text, keeping each valid UTF-8 sequence and replacing each invalid run with one U+FFFD.
 * The narrowed ranges for the second byte reject overlong forms, surrogates and values above
 * U+10FFFF.
 */
#include "util/utf8.h"

namespace tarvo {

std::string utf8_lossy(std::string_view s) {
  auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte.
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (in(lead, 0xC2, 0xDF)) length = 2;
    else if (lead == 0xE0) length = 3, lo = 0xA0;
    else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) length = 3;
    else if (lead == 0xED) length = 3, hi = 0x9F;
    else if (lead == 0xF0) length = 4, lo = 0x90;
    else if (in(lead, 0xF1, 0xF3)) length = 4;
    else if (lead == 0xF4) length = 4, hi = 0x8F;
    // k counts the bytes that form a valid prefix; for an invalid lead it stays 1.
    std::size_t k = 1;
    for (; k < length && i + k < s.size(); ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if (!(k == 1 ? in(c, lo, hi) : in(c, 0x80, 0xBF))) break;
    }
    // An incomplete sequence collapses into a single U+FFFD: F0 9F 98 followed by "A" stops at k =
    // 3, then "A" is read anew.
    if (length != 0 && k == length) out.append(s.substr(i, length));
    else out += "\xEF\xBF\xBD";
    i += k;
  }
  return out;
}

}  // namespace tarvo
