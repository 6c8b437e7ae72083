// Peers for the gate drivers: a scripted TCP server on 127.0.0.1, an
// in-memory stream, a recording HID library and an application whose gate
// commands drive them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "gate/gate.h"
#include "gate/transport.h"
#include "gate/usb_relay.h"
#include "platform/net.h"
#include "support/fakes.h"
#include "support/net.h"

namespace tarvo::gate::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A serial board's frame for a channel as the page numbers it.
inline Bytes frame(bool on, int channel) {
  auto f = serial_frame(on, relay_channel(static_cast<std::uint8_t>(channel)));
  return Bytes(f.begin(), f.end());
}

namespace net = platform::net;

// One accepted connection of a TcpFake.
class Peer {
 public:
  explicit Peer(net::Handle socket) : socket_(socket) {}
  // Exactly n bytes, or nullopt when the client closes first.
  std::optional<Bytes> read(std::size_t n) {
    Bytes out(n);
    std::size_t got = 0;
    while (got < n) {
      auto r = net::recv(socket_, out.data() + got, n - got);
      if (r.failed() || r.bytes == 0) return std::nullopt;
      got += r.bytes;
    }
    return out;
  }
  // Whatever one read brings (empty when the client closed).
  Bytes read_some(std::size_t max = 4096) {
    Bytes out(max);
    auto r = net::recv(socket_, out.data(), max);
    out.resize(r.failed() ? 0 : r.bytes);
    return out;
  }
  // True once the client has closed its side.
  bool wait_closed() { return read_some().empty(); }
  void write(const Bytes& bytes) { (void)net::send(socket_, bytes.data(), bytes.size()); }
  void write(std::string_view text) { write(bytes_of(text)); }

 private:
  net::Handle socket_;
};

// A TCP server on 127.0.0.1 running `handler` on its own thread for each
// connection (numbered from 1), closing the connection when it returns.
class TcpFake {
 public:
  using Handler = std::function<void(Peer& peer, int connection)>;

  explicit TcpFake(Handler handler) : handler_(std::move(handler)) {
    auto listener = net::listen(net::loopback(0), {.backlog = 16});
    if (!listener) throw std::runtime_error("TcpFake: cannot listen: " + listener.error());
    listen_ = std::move(*listener);
    auto address = net::local_address(listen_.handle());
    if (!address) throw std::runtime_error("TcpFake: " + address.error());
    port_ = address->port();
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~TcpFake() {
    stop_ = true;
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (net::Handle h : open_) net::shutdown(h, net::Shutdown::both);
    }
    for (auto& t : handlers_) t.join();
  }

  std::uint16_t port() const { return port_; }
  int connections() const { return count_; }

 private:
  void accept_loop() {
    while (!stop_) {
      auto ready = net::wait_readable(listen_.handle(), std::chrono::milliseconds(20));
      if (!ready || !*ready) continue;
      auto accepted = net::accept(listen_);
      if (!accepted) continue;
      int number = ++count_;
      std::lock_guard lock(mutex_);
      open_.push_back(accepted->handle());
      handlers_.emplace_back([this, socket = std::make_shared<net::Socket>(std::move(*accepted)), number] {
        Peer peer(socket->handle());
        handler_(peer, number);
        std::lock_guard lock(mutex_);
        std::erase(open_, socket->handle());
        socket->reset();
      });
    }
  }

  Handler handler_;
  net::Socket listen_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<net::Handle> open_;
  std::vector<std::thread> handlers_;
};

using tarvo::testing::closed_port;

// Thread-safe list of what happened, in order.
class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Position of `event`, or -1.
  long index_of(const std::string& event) const {
    auto all = events();
    auto it = std::find(all.begin(), all.end(), event);
    return it == all.end() ? -1 : it - all.begin();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// A stream over fixed input bytes that records what is written.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(Bytes input) : input_(input.begin(), input.end()) {}
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {};
  }
  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    if (buffer.size() > input_.size()) return err("the connection was closed before the whole answer arrived");
    (void)read_some(buffer);
    return {};
  }
  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    std::size_t n = std::min(buffer.size(), input_.size());
    for (std::size_t i = 0; i < n; ++i) {
      buffer[i] = input_.front();
      input_.pop_front();
    }
    return n;
  }
  std::size_t unread() const { return input_.size(); }
  Bytes written;

 private:
  std::deque<std::uint8_t> input_;
};

// A relay module as the fake HID library shows it.
struct FakeModule {
  std::string path;
  std::array<std::uint8_t, 5> name{};  // the name report's bytes 1-5
  bool opens = true;
  bool name_readable = true;
  std::uint16_t vendor_id = 0x16C0;
  std::uint16_t product_id = 0x05DF;
  std::string product = "USBRelay2";
};

inline std::array<std::uint8_t, 5> name_bytes(std::string_view name) {
  std::array<std::uint8_t, 5> out{};
  for (std::size_t i = 0; i < name.size() && i < 5; ++i) out[i] = static_cast<std::uint8_t>(name[i]);
  return out;
}

// A HID library over FakeModules that records opens, closes and reports
// ("open P", "close P", "send P 00 FF 01 ..."). `send_errors` holds the
// outcome of the next sends in order: a text fails that send.
class FakeHid : public platform::Hid {
 public:
  std::vector<FakeModule> modules;
  std::deque<std::optional<std::string>> send_errors;
  bool start_fails = false;
  EventLog log;

  Result<std::vector<platform::HidDeviceInfo>> enumerate() override {
    if (start_fails) return err("Failed to initialize hidapi");
    log.add("enumerate");
    std::vector<platform::HidDeviceInfo> out;
    for (const auto& m : modules) out.push_back({m.path, m.vendor_id, m.product_id, m.product});
    return out;
  }

  Result<std::unique_ptr<platform::HidDevice>> open(const std::string& path) override {
    for (const auto& m : modules) {
      if (m.path != path) continue;
      if (!m.opens) return err("hidapi error: Permission denied");
      log.add("open " + path);
      return std::unique_ptr<platform::HidDevice>(std::make_unique<Device>(*this, m));
    }
    return err("hidapi error: no such device");
  }

  // The "send" events of the log, without the path.
  std::vector<std::string> sends() const {
    std::vector<std::string> out;
    for (const auto& e : log.events())
      if (e.starts_with("send ")) out.push_back(e.substr(e.find(' ', 5) + 1));
    return out;
  }

 private:
  std::mutex mutex_;

  class Device : public platform::HidDevice {
   public:
    Device(FakeHid& hid, FakeModule module) : hid_(hid), module_(std::move(module)) {}
    ~Device() override { hid_.log.add("close " + module_.path); }
    Result<void> send_feature_report(std::span<const std::uint8_t> report) override {
      std::string text = "send " + module_.path;
      char hex[4];
      for (auto b : report) std::snprintf(hex, sizeof hex, " %02X", b), text += hex;
      hid_.log.add(text);
      std::lock_guard lock(hid_.mutex_);
      if (hid_.send_errors.empty()) return {};
      auto outcome = hid_.send_errors.front();
      hid_.send_errors.pop_front();
      if (outcome) return err(*outcome);
      return {};
    }
    Result<std::size_t> get_feature_report(std::span<std::uint8_t> report) override {
      if (!module_.name_readable || report.size() < 9 || report[0] != 0) return err("hidapi error: read failed");
      std::copy(module_.name.begin(), module_.name.end(), report.begin() + 1);
      return std::size_t{9};
    }

   private:
    FakeHid& hid_;
    FakeModule module_;
  };
};

// A machine without serial ports: the list is empty and no name opens.
class NoSerialPorts : public platform::Serial {
 public:
  Result<std::unique_ptr<platform::SerialPort>> open(const std::string&, const platform::SerialSettings&) override {
    return err("No such file or directory");
  }
  Result<std::vector<std::string>> list() override { return std::vector<std::string>{}; }
};

// An application whose gate commands drive a FakeHid, the given serial ports
// (none unless told), and sleeps that are recorded and then slept.
struct GateApp : tarvo::testing::TestApp {
  FakeHid hid;
  std::unique_ptr<platform::Serial> serial;
  std::mutex sleeps_mutex;
  std::vector<long> sleeps;  // milliseconds, in order

  explicit GateApp(std::unique_ptr<platform::Serial> ports = std::make_unique<NoSerialPorts>())
      : serial(std::move(ports)) {
    auto services = std::make_unique<GateServices>();
    services->hid = &hid;
    services->serial = serial.get();
    services->sleep = [this](milliseconds d) {
      {
        std::lock_guard lock(sleeps_mutex);
        sleeps.push_back(static_cast<long>(d.count()));
      }
      real_sleep(d);
    };
    app->manage(std::move(services));
  }

  // gate_open; the answer (ok with null, or the rejection text).
  tarvo::testing::Answer open(const json& driver, std::uint32_t pulse_ms = 100) {
    return *call("gate_open", {{"driver", driver}, {"pulseMs", pulse_ms}});
  }
};

inline json modbus_gate(std::uint16_t port, std::uint16_t coil = 3, std::uint8_t unit = 1,
                        std::string host = "127.0.0.1") {
  return {{"kind", "modbus"}, {"host", host}, {"port", port}, {"unit", unit}, {"coil", coil}};
}

}  // namespace tarvo::gate::testing
