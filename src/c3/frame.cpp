/*
 * Builds C3 request frames and reads replies from a Link. request_frame lays out the fixed head,
 * the optional session header and the data, then appends the CRC and the end byte. read_reply
 * reads the 5-byte head, then the payload of the length given plus the CRC and end byte, and
 * checks the framing and CRC before returning the code and payload.
 */
#include "c3/frame.h"

namespace tarvo::c3 {

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    // Each bit is shifted out low first, XORing the reflected polynomial when it was 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Bytes request_frame(std::uint8_t command, std::optional<SessionHeader> header, std::span<const std::uint8_t> data) {
  // Example: 2 data bytes with a session header give length 6, written as 06 00.
  auto length = static_cast<std::uint16_t>(data.size() + (header ? 4 : 0));
  Bytes frame = {kStartByte, 0x01, command, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
  if (header) {
    for (std::uint16_t v : {header->session_id, header->sequence}) {
      frame.push_back(static_cast<std::uint8_t>(v));
      frame.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  frame.insert(frame.end(), data.begin(), data.end());
  // subspan(1) skips the start byte.
  std::uint16_t crc = crc16(std::span(frame).subspan(1));
  frame.push_back(static_cast<std::uint8_t>(crc));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(kEndByte);
  return frame;
}

Result<Reply> read_reply(Link& link, bool* begun) {
  std::uint8_t head[5];
  if (begun) *begun = false;
  // The first byte is read on its own so that begun turns true only once a byte was really taken.
  TRY_VOID(link.read_exact(std::span(head, 1)));
  if (begun) *begun = true;
  TRY_VOID(link.read_exact(std::span(head + 1, 4)));
  if (head[0] != kStartByte) return err("the panel answered something else (is this a C3 panel?)");
  std::size_t n = head[3] | (head[4] << 8);
  // n payload bytes, then two CRC bytes and the end byte.
  Bytes rest(n + 3);
  TRY_VOID(link.read_exact(rest));
  if (rest.back() != kEndByte) return err("the panel's answer was cut off");

  Bytes covered(head + 1, head + 5);
  covered.insert(covered.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
  std::uint16_t crc = crc16(covered);
  std::uint8_t low = rest[n], high = rest[n + 1];
  if (low != static_cast<std::uint8_t>(crc) && high != static_cast<std::uint8_t>(crc >> 8))
    return err("the panel's answer was damaged");

  // Dropping the CRC and end byte leaves only the payload.
  rest.resize(n);
  return Reply{head[2], std::move(rest)};
}

std::uint8_t refusal_code(std::span<const std::uint8_t> payload) { return payload.empty() ? 0 : payload.back(); }

}  // namespace tarvo::c3
