// Serial relay boards behind the serial seam: the frames, what a pulse
// opens and writes, and the port list, with a recording port in place of a
// board.
#include <gtest/gtest.h>

#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::Bytes;
using testing::EventLog;
using testing::frame;
using testing::GateApp;

// Each expected last byte is the low byte of the sum of the first three, e.g. 0xA0 + 0xFF + 0x01 =
// 0x1A0 gives 0xA0 for channel 255 on; channel 0 gives the same frame as channel 1.
TEST(SerialRelay, Frames) {
  struct Case {
    bool on;
    int channel;
    Bytes bytes;
  };
  const Case cases[] = {
      {true, 0, {0xA0, 0x01, 0x01, 0xA2}},   {false, 0, {0xA0, 0x01, 0x00, 0xA1}},
      {true, 1, {0xA0, 0x01, 0x01, 0xA2}},   {false, 1, {0xA0, 0x01, 0x00, 0xA1}},
      {true, 2, {0xA0, 0x02, 0x01, 0xA3}},   {false, 2, {0xA0, 0x02, 0x00, 0xA2}},
      {true, 255, {0xA0, 0xFF, 0x01, 0xA0}}, {false, 255, {0xA0, 0xFF, 0x00, 0x9F}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame(c.on, c.channel), c.bytes) << c.on << " " << c.channel;
}

// Ports that record their opens and writes ("open COM3 9600", "write COM3
// A0 01 01 A2", "flush COM3", "close COM3"); a name in `missing` does not open.
class RecordingSerial : public platform::Serial {
 public:
  // Returned by list() as it stands; COM3 before COM10 is not string order, so the device-list
  // test shows the gate keeps this order.
  std::vector<std::string> ports{"COM3", "COM10"};
  std::string missing = "COM9";
  EventLog log;

  Result<std::unique_ptr<platform::SerialPort>> open(const std::string& name,
                                                     const platform::SerialSettings& settings) override {
    // The refusal comes before any log entry, so a port that fails to open leaves no event at all.
    if (name == missing) return err("The system cannot find the file specified.");
    log.add("open " + name + " " + std::to_string(settings.baud));
    // Converted to a SerialPort pointer so the Result holds the base type; the Port keeps a
    // reference to this object's log, so it must not outlive this RecordingSerial.
    return std::unique_ptr<platform::SerialPort>(std::make_unique<Port>(log, name));
  }
  Result<std::vector<std::string>> list() override { return ports; }

 private:
  class Port : public platform::SerialPort {
   public:
    Port(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Closing a port is its destruction, so "close NAME" marks when the gate let go of the pointer
    // open() returned.
    ~Port() override { log_.add("close " + name_); }
    Result<void> write_all(std::span<const std::uint8_t> bytes) override {
      std::string text = "write " + name_;
      // Room for a space, two hex digits and the terminating NUL; each byte adds " %02X", giving
      // "write COM10 A0 02 01 A3".
      char hex[4];
      for (auto b : bytes) std::snprintf(hex, sizeof hex, " %02X", b), text += hex;
      log_.add(text);
      return {};
    }
    Result<void> flush() override {
      log_.add("flush " + name_);
      return {};
    }

   private:
    EventLog& log_;
    std::string name_;
  };
};

TEST(SerialBoard, APulseWritesOnThenOffToOneOpenPort) {
  auto ports = std::make_unique<RecordingSerial>();
  // Kept before the move so the test can still read the log the gate's port writes into.
  auto& serial = *ports;
  GateApp gate(std::move(ports));
  auto answer = gate.open({{"kind", "usb_serial"}, {"port", "COM10"}, {"channel", 2}}, 250);
  EXPECT_TRUE(answer.ok) << answer.value;
  auto events = serial.log.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "open COM10 9600");
  EXPECT_EQ(events.back(), "close COM10");
  std::vector<std::string> writes;
  for (const auto& e : events)
    if (e.starts_with("write ")) writes.push_back(e);
  EXPECT_EQ(writes, (std::vector<std::string>{"write COM10 A0 02 01 A3", "write COM10 A0 02 00 A2"}));
  // Both frames go through one open: the port is not reopened between on and off.
  EXPECT_EQ(std::count(events.begin(), events.end(), "open COM10 9600"), 1) << ::testing::PrintToString(events);
  // The requested 250 ms pulse is the only sleep the gate records.
  EXPECT_EQ(gate.sleeps, (std::vector<long>{250}));
}

TEST(SerialBoard, APortThatDoesNotOpenIsNamedAndNothingIsWritten) {
  auto ports = std::make_unique<RecordingSerial>();
  auto& serial = *ports;
  GateApp gate(std::move(ports));
  auto answer = gate.open({{"kind", "usb_serial"}, {"port", "COM9"}, {"channel", 1}});
  EXPECT_FALSE(answer.ok);
  // The gate puts the port name before the platform's error text.
  EXPECT_EQ(answer.value, "COM9: The system cannot find the file specified.");
  EXPECT_TRUE(serial.log.events().empty());
  EXPECT_TRUE(gate.sleeps.empty());
}

TEST(SerialBoard, TheDeviceListHasThePortsAsTheyOpen) {
  GateApp gate(std::make_unique<RecordingSerial>());
  auto list = gate.call("gate_usb_devices", json::object());
  ASSERT_TRUE(list && list->ok);
  // hid is empty because only serial ports are given; the serial list keeps list()'s order.
  EXPECT_EQ(list->value.dump(), R"({"hid":[],"serial":["COM3","COM10"]})");
}

}  // namespace
}  // namespace tarvo::gate
