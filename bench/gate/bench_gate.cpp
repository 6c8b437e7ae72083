// How long gate_open takes to reach the relay: from the call to the first
// byte arriving at a Modbus TCP relay on 127.0.0.1 and at a serial board on a
// pseudo-terminal, per call. Beside it, the same first byte sent by hand (a
// bare connect and send; a bare open, configure and write), which is what the
// transport itself costs, and a call the bridge answers without any I/O. The
// difference is the program's own share: the hop to the blocking pool, the
// device lock, opening and configuring.
//
// Exits 1, printing FAIL and no figures, when a call or a bare exchange
// fails or its byte does not arrive.
//
// Usage: bench_gate [calls]   (default 30)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gate/peers.h"
#include "platform/linux/serial_termios.h"

using namespace tarvo;
using namespace tarvo::gate::testing;
using Clock = std::chrono::steady_clock;

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Summary {
  double min, median, p90, max;
};

Summary summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
  return {v.front(), at(0.5), at(0.9), v.back()};
}

void print(const char* name, const Summary& s) {
  std::printf("  %-28s min %8.1f  median %8.1f  p90 %8.1f  max %8.1f  us\n", name, s.min, s.median, s.p90, s.max);
}

// A Modbus relay that notes when the first byte of each connection arrives.
struct TimedRelay {
  std::mutex mutex;
  std::vector<Clock::time_point> first_bytes;
  TcpFake fake{[this](Peer& peer, int) {
    bool first = true;
    while (auto head = peer.read(1)) {
      if (first) {
        std::lock_guard lock(mutex);
        first_bytes.push_back(Clock::now());
        first = false;
      }
      auto rest = peer.read(11);
      if (!rest) return;
      Bytes request = *head;
      request.insert(request.end(), rest->begin(), rest->end());
      peer.write(request);
    }
  }};
  Clock::time_point last() {
    std::lock_guard lock(mutex);
    return first_bytes.back();
  }
};

int fail(const std::string& what) {
  std::printf("FAIL bench_gate: %s\n", what.c_str());
  return 1;
}

// When a byte can be read from `fd`; nothing when none came within 5 s.
std::optional<Clock::time_point> first_byte(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 5000) <= 0) return std::nullopt;
  auto at = Clock::now();
  std::uint8_t drain[64];
  while (::poll(&p, 1, 0) > 0 && ::read(fd, drain, sizeof drain) > 0) {
  }
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  // The real serial ports (termios), none listed: the board is named by its
  // pseudo-terminal's path.
  GateApp gate(std::make_unique<platform::TermiosSerial>("/dev", "/nonexistent"));

  // Modbus TCP over loopback.
  TimedRelay relay;
  std::vector<double> modbus, modbus_bare;
  for (int i = 0; i < calls; ++i) {
    auto start = Clock::now();
    auto answer = gate.open(modbus_gate(relay.fake.port(), 1), 100);
    if (!answer.ok) return fail("modbus gate_open: " + answer.value.dump());
    modbus.push_back(micros(relay.last() - start));

    start = Clock::now();
    auto stream = gate::tcp_connect("127.0.0.1", relay.fake.port());
    const std::uint8_t request[12] = {0, 1, 0, 0, 0, 6, 1, 5, 0, 1, 0, 0};
    if (!stream || !(*stream)->write_all(request)) return fail("bare modbus connect and send");
    std::uint8_t reply[12];
    if (!(*stream)->read_exact(reply)) return fail("bare modbus answer");
    modbus_bare.push_back(micros(relay.last() - start));
  }

  // Serial board on a pseudo-terminal.
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    return fail(std::string("openpty: ") + std::strerror(errno));
  std::string port = ttyname(slave);
  json board = {{"kind", "usb_serial"}, {"port", port}, {"channel", 1}};
  std::vector<double> serial, serial_bare;
  for (int i = 0; i < calls; ++i) {
    std::atomic<Clock::time_point> start_at{};
    tarvo::testing::Answer answer;
    std::thread call([&] {
      start_at = Clock::now();
      answer = gate.open(board, 100);
    });
    auto arrived = first_byte(master);
    call.join();
    if (!answer.ok) return fail("serial gate_open on " + port + ": " + answer.value.dump());
    if (!arrived) return fail("serial gate_open: no byte reached the board");
    serial.push_back(micros(*arrived - start_at.load()));
    if (!first_byte(master)) return fail("serial gate_open: the off frame did not reach the board");

    auto start = Clock::now();
    int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail("bare open of " + port + ": " + std::strerror(errno));
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
    const std::uint8_t frame[4] = {0xA0, 0x01, 0x01, 0xA2};
    const bool written = ::write(fd, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame);
    auto bare_arrived = first_byte(master);
    ::close(fd);
    if (!written || !bare_arrived) return fail("bare write to " + port);
    serial_bare.push_back(micros(*bare_arrived - start));
  }
  ::close(master);
  ::close(slave);

  // The bridge alone: a call answered by the driver before any I/O.
  std::vector<double> bridge;
  json refused = {{"kind", "web_box"}, {"host", "not/a/host"}, {"port", 80}, {"openPath", "/"}};
  for (int i = 0; i < calls; ++i) {
    auto start = Clock::now();
    auto answer = gate.open(refused, 100);
    bridge.push_back(micros(Clock::now() - start));
    if (answer.ok) return fail("a web box at \"not/a/host\" was not refused");
  }

  std::printf("gate_open to the first relay byte, %d calls each (pulse 100 ms, not counted)\n\n", calls);
  std::printf("  call   modbus us   pty us\n");
  for (int i = 0; i < calls; ++i) std::printf("  %4d  %10.1f %8.1f\n", i + 1, modbus[i], serial[i]);
  std::printf("\n");
  print("modbus: gate_open", summarise(modbus));
  print("modbus: bare connect + send", summarise(modbus_bare));
  print("pty: gate_open", summarise(serial));
  print("pty: bare open + write", summarise(serial_bare));
  print("bridge round trip, no I/O", summarise(bridge));
  auto m = summarise(modbus), mb = summarise(modbus_bare), s = summarise(serial), sb = summarise(serial_bare);
  std::printf("\n  program's share (median): modbus %.1f us, pty %.1f us\n", m.median - mb.median,
              s.median - sb.median);
  std::printf("  (for scale: a 4-byte frame takes 4.2 ms on a 9600 baud wire; a LAN connect 0.2-2 ms)\n");
  std::printf("goal\tgate_open to the Modbus relay's first byte, median\t\u2014\t%.1f \u00b5s\n", m.median);
  std::printf("goal\tgate_open to the serial board's first byte, median\t\u2014\t%.1f \u00b5s\n", s.median);
  std::printf("goal\tgate_open answered without I/O (the bridge alone), median\t\u2014\t%.1f \u00b5s\n",
              summarise(bridge).median);
  return 0;
}
