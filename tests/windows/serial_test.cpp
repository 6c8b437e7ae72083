// Serial ports through the Win32 communications API: the port list from a
// SERIALCOMM key (a test key with the drivers' kind of values) and the
// failure to open a port that isn't there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/windows/serial_ports.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

const wchar_t kTestKey[] = L"Software\\Tarvo Tests\\SERIALCOMM";

class SerialList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tarvo Tests");
  }
  void port(const wchar_t* device, const wchar_t* name) {
    ::RegSetValueExW(key_, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                     static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
  }
  HKEY key_ = nullptr;
};

TEST_F(SerialList, ListsTheRegisteredPortsInNaturalOrder) {
  port(L"\\Device\\Serial0", L"COM1");
  port(L"\\Device\\VCP0", L"COM10");
  port(L"\\Device\\USBSER000", L"COM3");
  port(L"\\Device\\Serial1", L"COM2");
  DWORD number = 7;  // not a port name: left out
  ::RegSetValueExW(key_, L"\\Device\\Odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  auto ports = WindowsSerial(HKEY_CURRENT_USER, kTestKey).list();
  ASSERT_TRUE(ports) << ports.error();
  EXPECT_EQ(*ports, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM10"}));
}

TEST(Serial, NoSerialDriverIsAnEmptyList) {
  auto ports = WindowsSerial(HKEY_CURRENT_USER, L"Software\\Tarvo Tests\\No Such Key").list();
  ASSERT_TRUE(ports) << ports.error();
  EXPECT_TRUE(ports->empty());
  EXPECT_TRUE(system_serial().list()) << "the system's own map reads";
}

TEST(Serial, PortNamesBecomeDevicePaths) {
  EXPECT_EQ(serial_device_path("COM3"), L"\\\\.\\COM3");
  EXPECT_EQ(serial_device_path("COM12"), L"\\\\.\\COM12");
  EXPECT_EQ(serial_device_path("\\\\.\\COM4"), L"\\\\.\\COM4");
}

TEST(Serial, AMissingPortFailsWithTheSystemsReason) {
  auto port = system_serial().open("COM250", SerialSettings{});
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), win::error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(port.error().find("Windows error code"), std::string::npos) << port.error();
  EXPECT_NE(port.error().back(), '\n');
}

// A real port, when the runner provides one (under wine: a dosdevices link
// comNN to a pseudo-terminal whose other end the runner reads): the line can
// be configured and a relay frame goes out whole; a speed the boards don't
// use is refused.
TEST(Serial, APortTakesARelayFrame) {
  const char* name = std::getenv("TARVO_TEST_COM_PORT");
  if (!name || !*name) GTEST_SKIP() << "no test port (TARVO_TEST_COM_PORT)";
  {
    auto port = system_serial().open(name, SerialSettings{9600, std::chrono::milliseconds(2000)});
    ASSERT_TRUE(port) << name << ": " << port.error();
    const std::uint8_t frame[] = {0xA0, 0x01, 0x01, 0xA2};
    auto written = (*port)->write_all(frame);
    ASSERT_TRUE(written) << written.error();
    auto flushed = (*port)->flush();
    EXPECT_TRUE(flushed) << flushed.error();
  }  // closed here
  auto odd = system_serial().open(name, SerialSettings{12345, std::chrono::milliseconds(100)});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "unsupported baud rate 12345");
}

}  // namespace
}  // namespace tarvo::platform
