/*
 * Turns a script into PowerShell's -EncodedCommand text. utf16le decodes the UTF-8 script into
 * code points and writes each one as one or two little-endian UTF-16 units; encode_powershell then
 * Base64-encodes those bytes, three at a time, into four characters.
 */
#include "util/powershell.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace {

// UTF-8 to UTF-16LE bytes; a malformed sequence becomes U+FFFD.
std::vector<std::uint8_t> utf16le(std::string_view s) {
  std::vector<std::uint8_t> out;
  auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 0x6) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c >> 4) == 0xE) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      cp = c & 0x07;
      len = 4;
    } else len = 0;
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    // A bad lead byte, a truncated sequence or a missing continuation byte gives U+FFFD and moves
    // on by one byte only, so the following bytes are read again as new characters.
    if (!ok) {
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600 after the
    // subtraction, which gives 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace

std::string encode_powershell(std::string_view script) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto bytes = utf16le(script);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // A final group of one or two bytes is padded with '='. The UTF-16LE of "A" is the bytes 41 00,
  // which become "QQA=".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace tarvo
