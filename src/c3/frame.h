// Frames of the C3 panel protocol. A request is
//   AA 01 <command> <L: u16 LE> [<session id: u16 LE> <sequence: u16 LE>] <data> <CRC: u16 LE> 55
// where L counts the data plus the 4 header bytes when the header is there,
// and the CRC (CRC-16/ARC) covers the bytes from 01 to the end of the data.
// A reply is AA <address> <code> <n: u16 LE> <payload: n bytes> <CRC> 55;
// code 201 is an error reply.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "c3/link.h"
#include "util/result.h"

namespace tarvo::c3 {

using Bytes = std::vector<std::uint8_t>;

namespace command {
inline constexpr std::uint8_t kConnect = 1;  // without a session
inline constexpr std::uint8_t kDisconnect = 2;
inline constexpr std::uint8_t kSetParameters = 3;
inline constexpr std::uint8_t kGetParameters = 4;
inline constexpr std::uint8_t kControl = 5;
inline constexpr std::uint8_t kRealTimeLog = 11;  // fixed 16-byte records
inline constexpr std::uint8_t kConnectSession = 118;
inline constexpr std::uint8_t kRealTimeLogText = 121;  // key=value records
}  // namespace command

inline constexpr std::uint8_t kStartByte = 0xAA;
inline constexpr std::uint8_t kEndByte = 0x55;
inline constexpr std::uint8_t kErrorReply = 201;

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

struct SessionHeader {
  std::uint16_t session_id = 0;
  std::uint16_t sequence = 0;
};

Bytes request_frame(std::uint8_t command, std::optional<SessionHeader> header, std::span<const std::uint8_t> data);

struct Reply {
  std::uint8_t code = 0;
  Bytes payload;
};

// Reads one reply. A reply is damaged only when both CRC bytes are wrong:
// panels in the field send replies with one wrong CRC byte, and those are
// accepted. `begun`, when given, tells whether any byte of the reply was
// taken from the link: a read that fails before is a reply still to come,
// one that fails after has left the stream in the middle of a frame.
Result<Reply> read_reply(Link& link, bool* begun = nullptr);

// The refusal code of an error reply: its last payload byte, 0 when empty.
std::uint8_t refusal_code(std::span<const std::uint8_t> payload);

}  // namespace tarvo::c3
