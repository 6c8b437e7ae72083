// Gate settings as the page sends them: parsing, device keys, and the
// bridge's answers to bad arguments before any device is touched.
#include <gtest/gtest.h>

#include "gate/driver.h"
#include "peers.h"

namespace tarvo::gate {
namespace {

using testing::GateApp;

TEST(Driver, EveryKindParsesToItsDeviceKey) {
  struct Case {
    json record;
    std::string key;
  };
  const Case cases[] = {
      // Hosts untrimmed, the unit not part of the key, unread keys ignored.
      {{{"kind", "modbus"}, {"host", " 10.0.0.9 "}, {"port", 502}, {"unit", 7}, {"coil", 3}, {"script", 4}},
       "modbus: 10.0.0.9 :502:3"},
      {{{"kind", "usb_hid"}, {"serial", "ABCDE"}, {"channel", 0}}, "hid:ABCDE:0"},
      {{{"kind", "usb_hid"}, {"serial", nullptr}, {"channel", 2}}, "hid::2"},
      {{{"kind", "usb_hid"}, {"channel", 2}}, "hid::2"},
      // Every channel of a serial board shares the port's key.
      {{{"kind", "usb_serial"}, {"port", "COM3"}, {"channel", 2}}, "serial:COM3"},
      {{{"kind", "usb_serial"}, {"port", "COM3"}, {"channel", 5}}, "serial:COM3"},
      {{{"kind", "zkteco"}, {"host", "10.0.0.5"}, {"port", 4370}, {"password", 0}}, "zk:10.0.0.5:4370"},
      {{{"kind", "c3"}, {"host", "10.0.0.6"}, {"port", 4370}, {"password", ""}, {"door", 2}}, "c3:10.0.0.6:4370:2"},
      {{{"kind", "web_box"}, {"host", "box.local"}, {"port", 80}, {"openPath", "/o"}, {"exitPath", "/x"}},
       "web:box.local:80"},
  };
  for (const auto& c : cases) {
    auto driver = parse_driver(c.record);
    // The assertion stops at the first record that fails to parse and prints its error.
    ASSERT_TRUE(driver.ok()) << c.record << ": " << driver.error();
    EXPECT_EQ(device_key(*driver), c.key) << c.record;
  }
}

// Boundary values are accepted: 65535 for the u16 port and coil, 255 for the u8 unit and
// 4294967295 for the u32 zkteco password. The c3 password is a string, and openPath lands in
// open_path.
TEST(Driver, FieldsCarryTheirValues) {
  auto modbus = parse_driver({{"kind", "modbus"}, {"host", "h"}, {"port", 65535}, {"unit", 255}, {"coil", 65535}});
  ASSERT_TRUE(modbus.ok());
  const auto& m = std::get<Modbus>(*modbus);
  EXPECT_EQ(m.port, 65535);
  EXPECT_EQ(m.unit, 255);
  EXPECT_EQ(m.coil, 65535);

  auto zk = parse_driver({{"kind", "zkteco"}, {"host", "h"}, {"port", 1}, {"password", 4294967295u}});
  ASSERT_TRUE(zk.ok());
  EXPECT_EQ(std::get<Zkteco>(*zk).password, 4294967295u);

  auto c3 = parse_driver({{"kind", "c3"}, {"host", "h"}, {"port", 1}, {"password", "s3cret"}, {"door", 4}});
  ASSERT_TRUE(c3.ok());
  EXPECT_EQ(std::get<C3>(*c3).password, "s3cret");
  EXPECT_EQ(std::get<C3>(*c3).door, 4);

  auto box = parse_driver({{"kind", "web_box"}, {"host", "h"}, {"port", 8080}, {"openPath", "relay/1"}});
  ASSERT_TRUE(box.ok());
  EXPECT_EQ(std::get<WebBox>(*box).open_path, "relay/1");
}

// Each error names the expected type or the missing field. Wrong-kind passwords are masked as ***,
// while other bad values, such as door 1.5 or serial true, are quoted as given.
TEST(Driver, BadRecordsGiveTheReason) {
  struct Case {
    json record;
    std::string reason;
  };
  const Case cases[] = {
      {"modbus", "invalid type: string \"modbus\", expected internally tagged enum Driver"},
      {json::object(), "missing field `kind`"},
      {{{"kind", 5}}, "invalid type: integer `5`, expected variant identifier"},
      {{{"kind", "door"}},
       "unknown variant `door`, expected one of `modbus`, `usb_hid`, `usb_serial`, `zkteco`, `c3`, `web_box`"},
      {{{"kind", "modbus"}, {"host", "h"}, {"port", 502}, {"unit", 256}, {"coil", 1}},
       "invalid value: integer `256`, expected u8"},
      {{{"kind", "modbus"}, {"host", "h"}, {"port", 70000}, {"unit", 1}, {"coil", 1}},
       "invalid value: integer `70000`, expected u16"},
      {{{"kind", "modbus"}, {"host", "h"}, {"port", 502}, {"unit", 1}}, "missing field `coil`"},
      // A password or COMM key of the wrong kind is not repeated in the error.
      {{{"kind", "zkteco"}, {"host", "h"}, {"port", 1}, {"password", -1}},
       "invalid value: integer `***`, expected u32"},
      {{{"kind", "zkteco"}, {"host", "h"}, {"port", 1}, {"password", 4294967296}},
       "invalid value: integer `***`, expected u32"},
      {{{"kind", "zkteco"}, {"host", "h"}, {"port", 1}, {"password", "123456"}},
       "invalid type: string \"***\", expected u32"},
      {{{"kind", "zkteco"}, {"host", "h"}, {"port", 1}, {"password", 12.5}},
       "invalid type: floating point `***`, expected u32"},
      {{{"kind", "zkteco"}, {"host", "h"}, {"port", 1}}, "missing field `password`"},
      {{{"kind", "c3"}, {"host", "h"}, {"port", 1}, {"password", 654321}, {"door", 1}},
       "invalid type: integer `***`, expected a string"},
      {{{"kind", "c3"}, {"host", "h"}, {"port", 1}, {"password", true}, {"door", 1}},
       "invalid type: boolean `***`, expected a string"},
      {{{"kind", "usb_hid"}, {"serial", true}, {"channel", 1}}, "invalid type: boolean `true`, expected a string"},
      {{{"kind", "usb_serial"}, {"channel", 1}}, "missing field `port`"},
      {{{"kind", "c3"}, {"host", "h"}, {"port", 1}, {"password", ""}, {"door", 1.5}},
       "invalid type: floating point `1.5`, expected u8"},
      {{{"kind", "c3"}, {"host", "h"}, {"port", 1}, {"password", nullptr}, {"door", 1}},
       "invalid type: null, expected a string"},
      {{{"kind", "web_box"}, {"host", "h"}, {"port", 80}}, "missing field `openPath`"},
  };
  for (const auto& c : cases) {
    auto driver = parse_driver(c.record);
    ASSERT_FALSE(driver.ok()) << c.record;
    EXPECT_EQ(driver.error(), c.reason) << c.record;
  }
}

// An HID module is present, so a call that got past argument checks could reach it; the empty HID
// log shows none did. The zkteco password is masked even under the bridge's argument prefix.
TEST(Driver, BadArgumentsAreAnsweredBeforeAnyDevice) {
  const json relay = {{"kind", "usb_hid"}, {"channel", 1}};
  struct Case {
    json args;
    std::string answer;
  };
  const Case cases[] = {
      {{{"driver", relay}}, "command gate_open missing required key pulseMs"},
      {{{"pulseMs", 500}}, "command gate_open missing required key driver"},
      {{{"driver", relay}, {"pulseMs", 500.5}},
       "invalid args `pulseMs` for command `gate_open`: invalid type: floating point `500.5`, expected u32"},
      {{{"driver", relay}, {"pulseMs", -1}},
       "invalid args `pulseMs` for command `gate_open`: invalid value: integer `-1`, expected u32"},
      {{{"driver", {{"kind", "usb_hid"}}}, {"pulseMs", 500}},
       "invalid args `driver` for command `gate_open`: missing field `channel`"},
      {{{"driver", nullptr}, {"pulseMs", 500}},
       "invalid args `driver` for command `gate_open`: invalid type: null, expected internally tagged enum Driver"},
      {{{"driver", {{"kind", "zkteco"}, {"host", "h"}, {"port", 4370}, {"password", "8642"}}}, {"pulseMs", 500}},
       "invalid args `driver` for command `gate_open`: invalid type: string \"***\", expected u32"},
  };
  for (const auto& c : cases) {
    // A fresh app for each case keeps each case's HID log separate.
    GateApp gate;
    gate.hid.modules = {{"/dev/hidraw0"}};
    auto answer = gate.call("gate_open", c.args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok) << c.args;
    EXPECT_EQ(answer->value, c.answer) << c.args;
    EXPECT_TRUE(gate.hid.log.events().empty()) << c.args;
  }
}

// A c3 gate really connects to the panel. With nothing listening on the port, open answers
// "host:port refused the connection" instead of succeeding.
TEST(Driver, PanelGatesReachThePanel) {
  GateApp gate;
  std::uint16_t port = testing::closed_port();
  auto answer = gate.open({{"kind", "c3"}, {"host", "127.0.0.1"}, {"port", port}, {"password", ""}, {"door", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "127.0.0.1:" + std::to_string(port) + " refused the connection");
}

}  // namespace
}  // namespace tarvo::gate
