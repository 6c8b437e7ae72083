/*
 * Speaks a door terminal's binary command protocol over one TCP stream to unlock its door. Each
 * command is framed by zk_frame, which checksums the little-endian packet and advances the reply
 * identifier. ZkSession keeps the session identifier from the connect reply and the reply
 * identifier from every reply, so commands must run in order on one session. zk_open_door
 * connects, authenticates only when asked, unlocks and exits.
 */
#include "gate/zkteco.h"

namespace tarvo::gate {
namespace {

constexpr std::array<std::uint8_t, 4> kMarker = {0x50, 0x50, 0x82, 0x7D};
constexpr std::uint32_t kMinReply = 8;
constexpr std::uint32_t kMaxReply = 65536;

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t get16(std::span<const std::uint8_t> in, std::size_t at) {
  // Little-endian: bytes 34 12 give 0x1234.
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

Error unexpected() { return err("unexpected answer from the terminal"); }

}  // namespace

std::uint16_t zk_checksum(std::span<const std::uint8_t> packet) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < packet.size(); i += 2) {
    // An odd final byte is added alone, as a low byte.
    sum += i + 1 < packet.size() ? get16(packet, i) : packet[i];
    if (sum >= 65536) sum -= 65535;
  }
  // For a connect packet with session 0 and reply identifier 0xFFFE, the words 1000, 0, 0 and
  // 65534 sum to 66534. That folds to 999 and gives a checksum of 64535.
  return static_cast<std::uint16_t>(sum < 65535 ? 65534 - sum : 65534);
}

std::uint16_t zk_next_reply_id(std::uint16_t previous) {
  // After 0xFFFE the identifier restarts at 0; 0xFFFF also wraps to 0 through the cast.
  return previous == zk::kFirstReplyId ? 0 : static_cast<std::uint16_t>(previous + 1);
}

std::vector<std::uint8_t> zk_frame(std::uint16_t command, std::uint16_t session, std::uint16_t reply_id,
                                   std::span<const std::uint8_t> data) {
  // The vector is zero-filled, so the checksum field at offset 2 is 0 while the checksum is taken.
  std::vector<std::uint8_t> packet(8 + data.size());
  put16(packet, 0, command);
  put16(packet, 4, session);
  put16(packet, 6, reply_id);
  std::copy(data.begin(), data.end(), packet.begin() + 8);
  put16(packet, 2, zk_checksum(packet));
  put16(packet, 6, zk_next_reply_id(reply_id));

  std::vector<std::uint8_t> frame(kMarker.begin(), kMarker.end());
  auto length = static_cast<std::uint32_t>(packet.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<std::uint8_t>(length >> shift));
  frame.insert(frame.end(), packet.begin(), packet.end());
  return frame;
}

std::array<std::uint8_t, 4> zk_comm_key(std::uint32_t password, std::uint16_t session) {
  std::uint32_t key = 0;
  for (int bit = 0; bit < 32; ++bit)
    if (password & (std::uint32_t{1} << bit)) key |= std::uint32_t{1} << (31 - bit);
  key += session;
  key = (key << 16) | (key >> 16);
  return {static_cast<std::uint8_t>((key & 0xFF) ^ 0x61), static_cast<std::uint8_t>(((key >> 8) & 0xFF) ^ 0x7D), 0x32,
          static_cast<std::uint8_t>((key >> 24) ^ 0x79)};
}

Result<std::uint16_t> ZkSession::command(std::uint16_t code, std::span<const std::uint8_t> data) {
  TRY_VOID(stream_.write_all(zk_frame(code, session_, reply_id_, data)));
  std::array<std::uint8_t, 8> header{};
  TRY_VOID(stream_.read_exact(header));
  std::uint32_t length = header[4] | (header[5] << 8) | (header[6] << 16) | (std::uint32_t{header[7]} << 24);
  // The bounds keep the reads at offsets 0 to 7 inside the reply and cap the buffer at 65536
  // bytes.
  if (length < kMinReply || length > kMaxReply) return unexpected();
  std::vector<std::uint8_t> reply(length);
  TRY_VOID(stream_.read_exact(reply));
  // Only the connect reply sets the session; every reply sets the identifier that the next frame
  // advances from.
  if (code == zk::kConnect) session_ = get16(reply, 4);
  reply_id_ = get16(reply, 6);
  return get16(reply, 0);
}

Result<void> zk_open_door(Stream& stream, std::uint32_t password, std::uint32_t units) {
  ZkSession zk(stream);
  TRY(connected, zk.command(zk::kConnect));
  if (connected == zk::kKeyRequired) {
    auto key = zk_comm_key(password, zk.session_id());
    TRY(authenticated, zk.command(zk::kAuthenticate, key));
    if (authenticated != zk::kAccepted) return err("the terminal refused its COMM Key (password)");
  } else if (connected != zk::kAccepted) {
    return err("the terminal refused to connect (" + std::to_string(connected) + ")");
  }
  // The units are sent as a u32, little-endian.
  std::array<std::uint8_t, 4> time = {static_cast<std::uint8_t>(units), static_cast<std::uint8_t>(units >> 8),
                                      static_cast<std::uint8_t>(units >> 16), static_cast<std::uint8_t>(units >> 24)};
  auto unlocked = zk.command(zk::kUnlock, time);
  (void)zk.command(zk::kExit);  // said whatever the unlock gave; its outcome is not ours to judge
  if (!unlocked) return std::move(unlocked).take_error();
  if (*unlocked != zk::kAccepted) return err("the terminal refused to open (" + std::to_string(*unlocked) + ")");
  return {};
}

Result<void> open_terminal(const Zkteco& gate, milliseconds pulse) {
  TRY(stream, tcp_connect(gate.host, gate.port));
  return zk_open_door(*stream, gate.password, terminal_units(pulse));
}

}  // namespace tarvo::gate
