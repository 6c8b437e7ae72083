/*
 * Builds Write Single Coil requests, sends them over one TCP connection and checks each reply. A
 * coil output on that session is handed to run_pulse, which switches it on and then off over the
 * same connection, so a pulse whose on-switch succeeds sends transactions 1 and 2.
 */
#include "gate/modbus.h"

#include <algorithm>
#include <vector>

namespace tarvo::gate {
namespace {

constexpr std::uint8_t kWriteSingleCoil = 0x05;

class CoilOutput : public Output {
 public:
  CoilOutput(ModbusSession& session, std::uint8_t unit, std::uint16_t coil)
      : session_(session), unit_(unit), coil_(coil) {}
  Result<void> set(bool on) override { return session_.write_coil(unit_, coil_, on); }

 private:
  ModbusSession& session_;
  std::uint8_t unit_;
  std::uint16_t coil_;
};

}  // namespace

std::array<std::uint8_t, 12> modbus_write_coil_request(std::uint16_t transaction, std::uint8_t unit, std::uint16_t coil,
                                                       bool on) {
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  std::uint16_t value = on ? 0xFF00 : 0x0000;
  // Protocol identifier 0 and length 6 (the unit plus five bytes). Transaction 1, unit 1, coil 3,
  // on gives 00 01 00 00 00 06 01 05 00 03 FF 00.
  return {hi(transaction),  lo(transaction), 0x00,     0x00,      0x00,     0x06, unit,
          kWriteSingleCoil, hi(coil),        lo(coil), hi(value), lo(value)};
}

std::size_t modbus_body_length(std::span<const std::uint8_t, 7> header) {
  std::size_t length = (std::size_t{header[4]} << 8) | header[5];
  // The header's length counts the unit byte, which was already read as part of the 7-byte header:
  // L = 6 leaves a 5-byte body.
  return length == 0 ? 0 : std::min<std::size_t>(length - 1, 256);
}

Result<void> judge_modbus_reply(std::span<const std::uint8_t> body) {
  if (body.empty()) return err("unexpected answer from the relay");
  if (body[0] == kWriteSingleCoil) return {};
  if (body[0] & 0x80) {
    // A set high bit marks an exception; its code is the next byte, or 0 when the body ends there.
    unsigned code = body.size() > 1 ? body[1] : 0;
    return err("relay refused (Modbus exception " + std::to_string(code) + ")");
  }
  return err("unexpected answer from the relay");
}

Result<void> ModbusSession::write_coil(std::uint8_t unit, std::uint16_t coil, bool on) {
  ++transaction_;
  TRY_VOID(stream_.write_all(modbus_write_coil_request(transaction_, unit, coil, on)));
  std::array<std::uint8_t, 7> header{};
  TRY_VOID(stream_.read_exact(header));
  std::vector<std::uint8_t> body(modbus_body_length(header));
  TRY_VOID(stream_.read_exact(body));
  return judge_modbus_reply(body);
}

Result<void> pulse_modbus(const Modbus& gate, milliseconds pulse, const Sleep& sleep) {
  TRY(stream, tcp_connect(gate.host, gate.port));
  ModbusSession session(*stream);
  CoilOutput output(session, gate.unit, gate.coil);
  return run_pulse(output, pulse, sleep);
}

}  // namespace tarvo::gate
