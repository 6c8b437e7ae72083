// HID relay modules behind the HID seam: which module a gate picks, its
// name, the reports of a pulse, and the device list.
#include <gtest/gtest.h>

#include "gate/usb_relay.h"
#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::FakeHid;
using testing::FakeModule;
using testing::GateApp;
using testing::name_bytes;

// Each report is nine bytes: a leading zero, then 0xFF to switch on or 0xFD to switch off, then
// the channel number unchanged (8 gives 0x08), then six zeros.
TEST(HidRelay, SwitchReports) {
  using R = std::array<std::uint8_t, 9>;
  EXPECT_EQ(hid_switch_report(true, 1), (R{0x00, 0xFF, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(hid_switch_report(false, 1), (R{0x00, 0xFD, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(hid_switch_report(true, 8), (R{0x00, 0xFF, 0x08, 0, 0, 0, 0, 0, 0}));
}

// Each module differs from a plainly named one in a single way; every case lists some of them,
// with an optional wanted name, and checks which path find_relay_module opens.
TEST(HidRelay, ModuleChoice) {
  FakeModule qwert{"/q", name_bytes("QWERT")};
  FakeModule abcde{"/a", name_bytes("ABCDE")};
  // Its opens flag is false, so the fake's open fails with a permission error and its name is
  // never read.
  FakeModule locked{"/l", name_bytes("ABCDE"), false};
  FakeModule unnamed{"/u"};
  // It opens, but its name report cannot be read.
  FakeModule mute{"/m", name_bytes("ABCDE"), true, false};
  // Both differ from the FakeModule defaults: this one in its ids and product text, the next only
  // in its product text. The chooser accepts neither.
  FakeModule keyboard{"/k", name_bytes("ABCDE"), true, true, 0x046D, 0xC31C, "USBRelay"};
  FakeModule other{"/o", name_bytes("ABCDE"), true, true, 0x16C0, 0x05DF, "Generic HID"};
  struct Case {
    const char* name;
    std::vector<FakeModule> modules;
    std::optional<std::string> wanted;
    std::string chosen;  // empty: "USB relay not found"
  };
  const Case cases[] = {
      {"no name: the first, even when named", {qwert, abcde}, std::nullopt, "/q"},
      {"by name, listed second", {qwert, abcde}, "ABCDE", "/a"},
      {"by name, listed first", {abcde, qwert}, "ABCDE", "/a"},
      {"names are case-sensitive", {abcde, qwert}, "abcde", ""},
      {"names are not trimmed", {abcde}, "ABCDE ", ""},
      {"a module that won't open is skipped", {locked, qwert}, std::nullopt, "/q"},
      {"a locked module is not found by name", {locked}, "ABCDE", ""},
      {"an unnamed module serves only a gate without name", {unnamed}, std::nullopt, "/u"},
      {"an unnamed module matches no name", {unnamed}, "", ""},
      {"an unreadable name matches nothing", {mute}, "ABCDE", ""},
      {"other devices are ignored", {keyboard, other}, std::nullopt, ""},
      {"nothing plugged in", {}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    FakeHid hid;
    hid.modules = c.modules;
    auto module = find_relay_module(hid, c.wanted);
    if (c.chosen.empty()) {
      ASSERT_FALSE(module.ok()) << c.name;
      EXPECT_EQ(module.error(), "USB relay not found") << c.name;
    } else {
      ASSERT_TRUE(module.ok()) << c.name;
      auto events = hid.log.events();
      // The search stops at the chosen module, so it is the last one opened.
      EXPECT_EQ(events.back(), "open " + c.chosen) << c.name;
      // Every module looked at and passed over was closed again.
      auto opens = std::count_if(events.begin(), events.end(), [](auto& e) { return e.starts_with("open"); });
      auto closes = std::count_if(events.begin(), events.end(), [](auto& e) { return e.starts_with("close"); });
      // The returned module is still held, so exactly one open has no close yet. A difference of 2
      // would mean a module that was passed over was left open.
      EXPECT_EQ(opens - closes, 1) << c.name;
    }
  }
}

// The five name bytes are read up to the first zero, each byte becoming one character. 0xE9 turns
// into the two UTF-8 bytes C3 A9, bytes after a zero are dropped, and a zero first byte means no
// name at all.
TEST(HidRelay, NamesAreLatin1UpToTheFirstZero) {
  const std::pair<std::array<std::uint8_t, 5>, std::optional<std::string>> cases[] = {
      {name_bytes("ABCDE"), "ABCDE"},
      {{'C', 'a', 'f', 0xE9, 0}, "Caf\xC3\xA9"},
      {{'A', 'B', 0, 'C', 'D'}, "AB"},
      {{0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& [bytes, name] : cases) {
    FakeHid hid;
    hid.modules = {{"/dev/hidraw0", bytes}};
    // The fake answers get_feature_report only for a buffer of at least nine bytes that starts
    // with report id 0.
    auto module = hid.open("/dev/hidraw0");
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(read_module_name(**module), name);
  }
}

// Channel 0 is written as channel 1 in both reports. The 50 ms pulse is raised to the 100 ms
// minimum, which is the single sleep between on and off, and the module is closed last.
TEST(HidRelay, PulseSwitchesTheFirstChannelForChannelZero) {
  GateApp gate;
  gate.hid.modules = {{"/dev/hidraw3", name_bytes("ABCDE")}};
  auto answer = gate.open({{"kind", "usb_hid"}, {"serial", "ABCDE"}, {"channel", 0}}, 50);
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(gate.hid.sends(), (std::vector<std::string>{"00 FF 01 00 00 00 00 00 00", "00 FD 01 00 00 00 00 00 00"}));
  EXPECT_EQ(gate.sleeps, (std::vector<long>{100}));
  EXPECT_EQ(gate.hid.log.events().back(), "close /dev/hidraw3");
}

TEST(HidRelay, FailedOnSwitchSendsNoOff) {
  GateApp gate;
  gate.hid.modules = {{"/dev/hidraw0"}};
  // Only the first send fails. With no serial given, the nameless module is taken because it is
  // the first one found.
  gate.hid.send_errors = {"hidapi error: Broken pipe"};
  auto answer = gate.open({{"kind", "usb_hid"}, {"channel", 2}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "hidapi error: Broken pipe");
  EXPECT_EQ(gate.hid.sends(), (std::vector<std::string>{"00 FF 02 00 00 00 00 00 00"}));
  EXPECT_TRUE(gate.sleeps.empty());
  EXPECT_EQ(gate.hid.log.events().back(), "close /dev/hidraw0");
}

// The on succeeds and each of the three offs fails. That makes four reports and four sleeps: the
// 100 ms pulse, then 200 ms after every failed off. The last off's error is returned.
TEST(HidRelay, ThreeFailedOffsReportTheThird) {
  GateApp gate;
  gate.hid.modules = {{"/dev/hidraw0"}};
  gate.hid.send_errors = {std::nullopt, "hidapi error: off 1", "hidapi error: off 2", "hidapi error: off 3"};
  auto answer = gate.open({{"kind", "usb_hid"}, {"channel", 1}}, 100);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "hidapi error: off 3");
  EXPECT_EQ(gate.hid.sends().size(), 4u);
  EXPECT_EQ(gate.sleeps, (std::vector<long>{100, 200, 200, 200}));
  EXPECT_EQ(gate.hid.log.events().back(), "close /dev/hidraw0");
}

TEST(HidRelay, NoModuleIsNotFound) {
  GateApp gate;
  // A null serial counts as no name, so the lookup fails only because nothing is plugged in.
  auto answer = gate.open({{"kind", "usb_hid"}, {"serial", nullptr}, {"channel", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "USB relay not found");
}

TEST(HidRelay, LibraryThatCannotStart) {
  GateApp gate;
  // Makes enumerate fail, so gate_open returns the library's text instead of the not-found
  // message.
  gate.hid.start_fails = true;
  auto answer = gate.open({{"kind", "usb_hid"}, {"channel", 1}});
  EXPECT_EQ(answer.value, "Failed to initialize hidapi");

  // The device list still succeeds: a library that cannot start shows no HID modules, and
  // NoSerialPorts lists no serial ports.
  auto list = gate.call("gate_usb_devices", json::object());
  ASSERT_TRUE(list && list->ok);
  EXPECT_EQ(list->value, (json{{"hid", json::array()}, {"serial", json::array()}}));
}

TEST(HidRelay, DeviceListNamesOnlyNamedRelayModules) {
  GateApp gate;
  // Only /a and /q qualify. /z's name starts with a zero, /l won't open so its name can't be read,
  // and /k is not a relay module.
  gate.hid.modules = {{"/a", name_bytes("ABCDE")},
                      {"/z", {0, 0, 0, 0, 0}},
                      {"/l", name_bytes("LOCKD"), false},
                      {"/k", name_bytes("KEYBD"), true, true, 0x046D, 0xC31C, "Keyboard"},
                      {"/q", name_bytes("QW")}};
  auto list = gate.call("gate_usb_devices", json::object());
  ASSERT_TRUE(list && list->ok);
  // name_bytes pads "QW" with zeros, so the name ends after two characters.
  EXPECT_EQ(list->value["hid"], (json{"ABCDE", "QW"}));
  // Every module opened for its name was closed again.
  auto events = gate.hid.log.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "open /a"), std::count(events.begin(), events.end(), "close /a"));
  EXPECT_EQ(std::count(events.begin(), events.end(), "open /q"), std::count(events.begin(), events.end(), "close /q"));
}

TEST(HidRelay, SystemDeviceListNeverFails) {
  // Nothing is faked here, so the test demands only an ok answer holding two arrays, whatever
  // hardware the machine has.
  tarvo::testing::TestApp plain;  // the machine's own HID library and ports
  auto list = plain.call("gate_usb_devices", json::object());
  ASSERT_TRUE(list && list->ok) << (list ? list->value : json());
  EXPECT_TRUE(list->value["hid"].is_array());
  EXPECT_TRUE(list->value["serial"].is_array());
}

}  // namespace
}  // namespace tarvo::gate
