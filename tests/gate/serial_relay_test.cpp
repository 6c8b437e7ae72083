// Serial relay boards against a pseudo-terminal playing the board: port
// names, the line the port is given, and the boards' lock by port (the
// frames and the gate's use of the serial seam are in serial_board_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "gate/usb_relay.h"
#include "peers.h"
#include "platform/linux/serial_termios.h"

namespace tarvo::gate {
namespace {

using testing::Bytes;
using testing::frame;
using testing::GateApp;
namespace fs = std::filesystem;

// The real termios ports, listed from `tty_class` (none listed unless told).
std::unique_ptr<platform::Serial> termios_ports(fs::path tty_class = "/nonexistent") {
  return std::make_unique<platform::TermiosSerial>("/dev", std::move(tty_class));
}

// A pseudo-terminal: the gate opens `port`; the test reads the master.
struct Board {
  int master = -1, slave = -1;
  std::string port;
  Board() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    port = ttyname(slave);
  }
  ~Board() {
    ::close(master);
    ::close(slave);
  }
  // Exactly n bytes (waiting at most 5 s for each).
  Bytes read(std::size_t n) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      std::uint8_t b[64];
      ssize_t r = ::read(master, b, std::min(sizeof b, n - out.size()));
      if (r <= 0) break;
      out.insert(out.end(), b, b + r);
    }
    return out;
  }
  bool has_more() {
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 50) > 0;
  }
};

TEST(SerialRelay, PortNamesMapToDevices) {
  EXPECT_EQ(platform::serial_device_path("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(platform::serial_device_path("COM3"), "/dev/COM3");
  EXPECT_EQ(platform::serial_device_path("/dev/pts/4"), "/dev/pts/4");
}

TEST(SerialRelay, PulseWritesRawFramesAt9600_8N1) {
  Board board;
  GateApp gate(termios_ports());
  // Channel 10 is a line feed: a port left in cooked mode would send CR LF.
  auto answer = gate.open({{"kind", "usb_serial"}, {"port", board.port}, {"channel", 10}});
  EXPECT_TRUE(answer.ok) << answer.value;
  Bytes expected = frame(true, 10);
  auto off = frame(false, 10);
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(board.read(8), expected);
  EXPECT_FALSE(board.has_more());
  EXPECT_EQ(gate.sleeps, (std::vector<long>{100}));

  termios line{};
  ASSERT_EQ(tcgetattr(board.slave, &line), 0);
  EXPECT_EQ(cfgetospeed(&line), B9600);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
}

TEST(SerialRelay, ChannelsOfOneBoardTakeTurns) {
  Board board;
  GateApp gate(termios_ports());
  auto first = std::async(std::launch::async, [&] {
    return gate.open({{"kind", "usb_serial"}, {"port", board.port}, {"channel", 0}});
  });
  auto second = std::async(std::launch::async, [&] {
    return gate.open({{"kind", "usb_serial"}, {"port", board.port}, {"channel", 2}});
  });
  EXPECT_TRUE(first.get().ok);
  EXPECT_TRUE(second.get().ok);

  auto written = board.read(16);
  auto pulse = [](int channel) {
    Bytes b = frame(true, channel);
    auto off = frame(false, channel);
    b.insert(b.end(), off.begin(), off.end());
    return b;
  };
  Bytes one_then_two = pulse(1), two_then_one = pulse(2);
  auto p2 = pulse(2), p1 = pulse(1);
  one_then_two.insert(one_then_two.end(), p2.begin(), p2.end());
  two_then_one.insert(two_then_one.end(), p1.begin(), p1.end());
  EXPECT_TRUE(written == one_then_two || written == two_then_one) << ::testing::PrintToString(written);
}

TEST(SerialRelay, NothingIsWrittenToWhatIsNotAPort) {
  auto dir = fs::temp_directory_path() / ("tarvo-serial-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto file = dir / "plain-file";
  std::ofstream(file).close();
  auto missing = dir / "missing";

  GateApp gate(termios_ports());
  struct Case {
    std::string port;
    std::string answer;
  };
  const Case cases[] = {
      {file.string(), file.string() + ": Inappropriate ioctl for device"},
      {missing.string(), missing.string() + ": No such file or directory"},
      {"tarvo-no-such-port", "tarvo-no-such-port: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto answer = gate.open({{"kind", "usb_serial"}, {"port", c.port}, {"channel", 1}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.answer);
  }
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists("/dev/tarvo-no-such-port"));
  fs::remove_all(dir);
}

TEST(SerialRelay, PortsAreListedFromSysfs) {
  auto root = fs::temp_directory_path() / ("tarvo-tty-" + std::to_string(::getpid()));
  auto port = [&](const std::string& name, const char* uart = nullptr) {
    fs::create_directories(root / name / "device");
    if (uart) std::ofstream(root / name / "type") << uart << "\n";
  };
  port("ttyUSB0");
  port("ttyS0", "4");
  port("ttyS1", "0");  // a placeholder with no UART behind it
  port("ttyACM0");
  fs::create_directories(root / "tty1");  // a console, no device
  fs::create_directories(root / "ptmx");

  GateApp gate(termios_ports(root));
  auto list = gate.call("gate_usb_devices", json::object());
  ASSERT_TRUE(list && list->ok);
  EXPECT_EQ(list->value.dump(), R"({"hid":[],"serial":["ttyACM0","ttyS0","ttyUSB0"]})");
  fs::remove_all(root);

  GateApp empty(termios_ports(root));  // the folder is gone: nothing to list
  auto none = empty.call("gate_usb_devices", json::object());
  ASSERT_TRUE(none && none->ok);
  EXPECT_EQ(none->value.dump(), R"({"hid":[],"serial":[]})");
}

}  // namespace
}  // namespace tarvo::gate
