// A Modbus TCP server on 127.0.0.1 made with libmodbus, serving coils one
// connection at a time. It records each request (unit, function, address,
// value, transaction) before answering; requests to `silent_unit` get no
// answer at all.
#pragma once

#include <modbus.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace tarvo::gate::testing {

struct CoilWrite {
  int transaction, unit, function, address, value;
  bool operator==(const CoilWrite&) const = default;
};

class ModbusServer {
 public:
  explicit ModbusServer(int coils = 16, int silent_unit = -1) : silent_unit_(silent_unit) {
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    mapping_ = modbus_mapping_new(coils, 0, 0, 0);
    listen_ = modbus_tcp_listen(ctx_, 4);
    if (!ctx_ || !mapping_ || listen_ < 0) throw std::runtime_error("ModbusServer: cannot listen");
    auto address = platform::net::local_address(listen_);
    if (!address) throw std::runtime_error("ModbusServer: " + address.error());
    port_ = address->port();
    thread_ = std::thread([this] { serve(); });
  }
  ~ModbusServer() {
    stop_ = true;
    if (int c = client_.load(); c >= 0) platform::net::shutdown(c, platform::net::Shutdown::both);
    thread_.join();
    platform::net::Socket(listen_).reset();
    modbus_mapping_free(mapping_);
    modbus_free(ctx_);
  }

  std::uint16_t port() const { return port_; }
  std::vector<CoilWrite> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  bool coil(int address) {
    std::lock_guard lock(mutex_);
    return mapping_->tab_bits[address] != 0;
  }

 private:
  void serve() {
    while (!stop_) {
      // Waits in short steps so that the destructor's stop is seen: a
      // listening socket's shutdown does not end a waiting accept everywhere.
      auto ready = platform::net::wait_readable(listen_, std::chrono::milliseconds(20));
      if (!ready) return;
      if (!*ready) continue;
      int s = listen_;
      int client = modbus_tcp_accept(ctx_, &s);
      if (client < 0) return;
      client_ = client;
      std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
      for (;;) {
        int length = modbus_receive(ctx_, query);
        if (length < 0) break;
        if (length == 0) continue;
        int unit = query[6];
        {
          std::lock_guard lock(mutex_);
          writes_.push_back(
              {query[0] << 8 | query[1], unit, query[7], query[8] << 8 | query[9], query[10] << 8 | query[11]});
          if (unit != silent_unit_) modbus_reply(ctx_, query, length, mapping_);
        }
      }
      client_ = -1;
      modbus_close(ctx_);  // the client's socket
    }
  }

  int silent_unit_;
  modbus_t* ctx_ = nullptr;
  modbus_mapping_t* mapping_ = nullptr;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> client_{-1};
  std::mutex mutex_;
  std::vector<CoilWrite> writes_;
  std::thread thread_;
};

}  // namespace tarvo::gate::testing
