// Modbus TCP relays: Write Single Coil (function 5) over one connection per
// pulse. Requests are 12 bytes, big-endian; the transaction identifier is the
// connection's counter, increased before each request (the on request of a
// pulse carries 1). Of the reply only the body after the 7-byte header is
// judged: 0x05 first is success, whatever else it echoes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gate/driver.h"
#include "gate/pulse.h"
#include "gate/transport.h"

namespace tarvo::gate {

std::array<std::uint8_t, 12> modbus_write_coil_request(std::uint16_t transaction, std::uint8_t unit, std::uint16_t coil,
                                                       bool on);

// The body's length from a reply header: min(L - 1, 256), none when L is 0.
std::size_t modbus_body_length(std::span<const std::uint8_t, 7> header);

// "unexpected answer from the relay" or "relay refused (Modbus exception
// {code})" for a bad body.
Result<void> judge_modbus_reply(std::span<const std::uint8_t> body);

// One connection's requests.
class ModbusSession {
 public:
  explicit ModbusSession(Stream& stream) : stream_(stream) {}
  Result<void> write_coil(std::uint8_t unit, std::uint16_t coil, bool on);

 private:
  Stream& stream_;
  std::uint16_t transaction_ = 0;
};

// One pulse of the coil, as gate_open runs it under the device lock.
Result<void> pulse_modbus(const Modbus& gate, milliseconds pulse, const Sleep& sleep);

}  // namespace tarvo::gate
