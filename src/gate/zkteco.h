// ZKTeco standalone terminals over their TCP command protocol. A frame is the
// marker 50 50 82 7D, the packet's length (u32 LE) and the packet: command,
// checksum, session and reply identifiers (u16 LE each), then data. To open
// the door: connect (1000), prove the COMM key when asked (reply 2005 ->
// 1102), unlock for a number of 100 ms units (31), exit (1001). The terminal
// locks again by itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gate/driver.h"
#include "gate/pulse.h"
#include "gate/transport.h"

namespace tarvo::gate {

namespace zk {
inline constexpr std::uint16_t kConnect = 1000;
inline constexpr std::uint16_t kExit = 1001;
inline constexpr std::uint16_t kAuthenticate = 1102;
inline constexpr std::uint16_t kUnlock = 31;
inline constexpr std::uint16_t kAccepted = 2000;
inline constexpr std::uint16_t kKeyRequired = 2005;
inline constexpr std::uint16_t kFirstReplyId = 0xFFFE;
}  // namespace zk

// The terminals' checksum over a packet: its u16 LE words (an odd last byte
// alone) summed with every carry past 65535 folded back by subtracting
// 65535, then 65534 minus the sum (65534 for a sum of 65535). This is one
// less than the usual ones'-complement sum, and it is what terminals accept.
std::uint16_t zk_checksum(std::span<const std::uint8_t> packet);

// The reply identifier a command carries after `previous`.
std::uint16_t zk_next_reply_id(std::uint16_t previous);

// The frame of a command: the checksum is taken with `reply_id` as given,
// and the frame carries the advanced one.
std::vector<std::uint8_t> zk_frame(std::uint16_t command, std::uint16_t session, std::uint16_t reply_id,
                                   std::span<const std::uint8_t> data);

// The authenticate command's data from the numeric key and the session.
std::array<std::uint8_t, 4> zk_comm_key(std::uint32_t password, std::uint16_t session);

// One connection's command exchange.
class ZkSession {
 public:
  explicit ZkSession(Stream& stream) : stream_(stream) {}
  // Sends one command and reads its reply; answers the reply code.
  Result<std::uint16_t> command(std::uint16_t code, std::span<const std::uint8_t> data = {});
  std::uint16_t session_id() const { return session_; }

 private:
  Stream& stream_;
  std::uint16_t session_ = 0;
  std::uint16_t reply_id_ = zk::kFirstReplyId;
};

// Connect, key, unlock for `units`, exit, over an open stream.
Result<void> zk_open_door(Stream& stream, std::uint32_t password, std::uint32_t units);

// One opening, as gate_open runs it under the device lock.
Result<void> open_terminal(const Zkteco& gate, milliseconds pulse);

}  // namespace tarvo::gate
