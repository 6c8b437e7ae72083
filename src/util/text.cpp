/*
 * Decodes UTF-8 one character at a time for the white-space and control checks and for trimming.
 * next_code_point maps each invalid form to U+FFFD. trim_start and trim use it to cut Unicode
 * white space from both ends without splitting a multi-byte character.
 */
#include "util/text.h"

namespace tarvo {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t extra;
  char32_t c, min;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, min = 0x10000;
  } else {
    // A continuation byte, the overlong leads 0xC0 and 0xC1, or a lead of 0xF5 or above consumes
    // one byte.
    ++i;
    return 0xFFFD;
  }
  std::size_t k = i + 1;
  for (; k <= i + extra; ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      // A truncated sequence stops before the offending byte, so that byte is read again as the
      // start of the next character.
      i = k;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // Overlong forms, values above U+10FFFF and surrogates consume the whole sequence: E0 80 80
  // decodes to 0, which is below 0x800, and becomes U+FFFD.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!is_white_space(next_code_point(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  // Find the end of the last character that is not white space.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    // end ends up just past the last character that is not white space; for an all-white text it
    // stays 0 and gives an empty view.
    if (!is_white_space(next_code_point(text, i))) end = i;
  }
  return text.substr(0, end);
}

}  // namespace tarvo
