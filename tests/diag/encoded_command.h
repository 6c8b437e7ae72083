// Reading an -EncodedCommand back: base64 of UTF-16LE text, to UTF-8.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::testing {

// Base64 (standard alphabet, padded) to bytes; throws on anything else.
inline std::vector<std::uint8_t> base64_decode(const std::string& text) {
  // The position of each character in this string is the 6-bit value it stands for.
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Only padded input is accepted, so the length must be a multiple of 4; unpadded text such as
  // "QQ" throws here.
  if (text.size() % 4) throw std::runtime_error("base64 length");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      std::uint32_t v = 0;
      if (c == '=') {
        // '=' is allowed only in the last group of four, and only at its third or fourth position,
        // so "=AAA" and "QQ==" followed by more text are refused.
        if (i + 4 != text.size() || k < 2) throw std::runtime_error("base64 padding");
        ++pad;
      } else {
        auto pos = alphabet.find(c);
        // A data character after an '=' in the same group throws, so "QQ=A" is refused.
        if (pos == std::string::npos || pad) throw std::runtime_error("base64 character");
        v = static_cast<std::uint32_t>(pos);
      }
      // The four 6-bit values pack into 24 bits. For "QQ==", 'Q' is 16, which gives n = 16<<18 |
      // 16<<12 = 0x410000, and that yields the single byte 0x41.
      n = (n << 6) | v;
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    // Each '=' drops one trailing byte of the three: one '=' keeps two bytes, two keep one.
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

// UTF-16LE bytes to UTF-8; throws on an odd length or a broken surrogate pair.
inline std::string utf16le_to_utf8(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2) throw std::runtime_error("odd UTF-16 length");
  std::string out;
  auto put = [&](std::uint32_t c) {
    // Each branch writes the shortest UTF-8 form. For example, U+00E9 takes the two-byte branch
    // and becomes C3 A9.
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
          out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The low byte comes first, as UTF-16LE requires.
    std::uint32_t u = bytes[i] | (bytes[i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate needs two more bytes for its low half; a high surrogate in the last code
      // unit throws.
      if (i + 3 >= bytes.size()) throw std::runtime_error("lone high surrogate");
      std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low < 0xDC00 || low > 0xDFFF) throw std::runtime_error("bad low surrogate");
      // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, which is written as
      // four UTF-8 bytes.
      put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      // This skips the low half; the loop's own += 2 then moves past the whole pair.
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      throw std::runtime_error("lone low surrogate");
    } else {
      put(u);
    }
  }
  return out;
}

inline std::string decode_powershell(const std::string& encoded) { return utf16le_to_utf8(base64_decode(encoded)); }

}  // namespace tarvo::testing
