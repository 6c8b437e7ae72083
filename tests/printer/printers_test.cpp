// list_printers and print_raw: the attention rules, and raw jobs through a
// private CUPS scheduler to a socket device whose bytes the test keeps.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include "platform/common/printer_rules.h"
#include "printer/cupsd.h"
#include "printer/printers.h"
#include "support/fakes.h"

namespace tarvo::printer {
namespace {

using testing::TestApp;

// Each row pairs a status word and an attribute word with the problem expected back. Status
// 0x10|0x1 gives paper_out, status 0x1 with attribute 0x400 gives paused, attribute 0x400 alone
// gives offline, and status 0x80 alone gives offline too. Bits the rules do not report, as in the
// fifth row, give nullopt, the same as an all-clear.
TEST(WindowsRules, ProblemAndVirtualPrinters) {
  struct Problem {
    std::uint32_t status, attributes;
    std::optional<std::string> problem;
  } problems[] = {
      {0x10 | 0x1, 0, "paper_out"},
      {0x1, 0x400, "paused"},
      {0, 0x400, "offline"},
      {0x80, 0, "offline"},
      {0x2 | 0x8 | 0x40000, 0, std::nullopt},  // error, jam, toner low: not reported
      {0, 0, std::nullopt},
  };
  for (const auto& p : problems) EXPECT_EQ(platform::windows_problem(p.status, p.attributes), p.problem) << p.status;

  // Port names count as virtual whatever their case ("FILE:" and "file:"), but only as whole
  // names, so "FILE:2" is not virtual. A driver name can make a queue virtual on its own: the PDF
  // and Fax drivers on USB001 are virtual, while a receipt driver on that same port stays real.
  struct Virtual {
    const char* port;
    const char* driver;
    bool is_virtual;
  } virtuals[] = {
      {"FILE:", "Generic / Text Only", true},
      {"file:", "x", true},
      {"PORTPROMPT:", "x", true},
      {"nul:", "x", true},
      {"SHRFAX:", "x", true},
      {"XPSPort:", "x", true},
      {"USB001", "Microsoft Print To PDF", true},
      {"USB001", "Fax", true},
      {"USB001", "POS-80 Thermal Receipt", false},
      {"FILE:2", "Generic", false},
  };
  for (const auto& v : virtuals)
    EXPECT_EQ(platform::windows_virtual(v.port, v.driver), v.is_virtual) << v.port << " " << v.driver;
}

TEST(QueueRules, CupsStatesMapToTheSameProblems) {
  using platform::CupsQueue;
  // The platform rules compare against their own copies of the stopped state and the fax flag. The
  // assert pins both to the CUPS values, so the cases below, written with CUPS constants, test the
  // same numbers.
  static_assert(platform::kCupsStateStopped == IPP_PSTATE_STOPPED && platform::kCupsFaxQueue == CUPS_PRINTER_FAX);
  // The rows show paper reasons outranking a stopped state. A stopped queue reports offline-report
  // as paused, a processing one as offline, and toner or cover reasons give no problem. A file or
  // cups-pdf URI, or the fax type flag, marks a queue virtual.
  struct Case {
    CupsQueue facts;
    std::optional<std::string> problem;
    bool is_virtual;
  } cases[] = {
      {{"a", "Local Raw Printer", "socket://10.0.0.9:9100", IPP_PSTATE_IDLE, {}, 0}, std::nullopt, false},
      {{"a", "x", "usb://EPSON/TM-T20", IPP_PSTATE_STOPPED, {"media-empty-error", "paused"}, 0}, "paper_out", false},
      {{"a", "x", "usb://x", IPP_PSTATE_IDLE, {"media-needed-warning"}, 0}, "paper_out", false},
      {{"a", "x", "usb://x", IPP_PSTATE_STOPPED, {"offline-report"}, 0}, "paused", false},
      {{"a", "x", "usb://x", IPP_PSTATE_PROCESSING, {"offline-report"}, 0}, "offline", false},
      {{"a", "x", "usb://x", IPP_PSTATE_IDLE, {"toner-low-warning", "cover-open-error"}, 0}, std::nullopt, false},
      {{"a", "x", "file:///dev/null", IPP_PSTATE_IDLE, {}, 0}, std::nullopt, true},
      {{"a", "Generic PDF Printer", "cups-pdf:/", IPP_PSTATE_IDLE, {}, 0}, std::nullopt, true},
      {{"a", "x", "ipp://fax.local/ipp/fax", IPP_PSTATE_IDLE, {}, CUPS_PRINTER_FAX}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::queue_problem(c.facts), c.problem) << c.facts.device_uri;
    EXPECT_EQ(platform::queue_virtual(c.facts), c.is_virtual) << c.facts.device_uri;
  }
}

TEST(PrintRaw, SizeIsCheckedBeforeTheSpooler) {
  TestApp t;  // no scheduler is needed: nothing reaches it
  // Both bounds are refused: an empty job and one byte past kMaxJobBytes. Exactly kMaxJobBytes is
  // printed in EightMebibytesPrint.
  for (std::size_t size : {std::size_t{0}, kMaxJobBytes + 1}) {
    auto a = t.call("print_raw",
                    {{"printer", "receipt"}, {"jobName", "Receipt"}, {"data", json(std::vector<int>(size, 7))}});
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->value, "PRINT_FAILED:size") << size;
  }
  // 256 does not fit a byte, so the arguments are rejected while they are read, before any size
  // rule. The message names the command, the argument and the integer.
  auto bad = t.call("print_raw", {{"printer", "receipt"}, {"jobName", "Receipt"}, {"data", {27, 256}}});
  EXPECT_EQ(bad->value, "invalid args `data` for command `print_raw`: invalid value: integer `256`, expected u8");
}

// Each test gets a private scheduler with three queues: two raw queues whose socket URIs point at
// the capturing listener, and one that writes to /dev/null. Read against the list_printers
// expectations, the two flags mark a queue paused and default. The test is skipped when no private
// scheduler can run.
class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::PrivateCupsd::unavailable()) GTEST_SKIP() << *why;
    cupsd = std::make_unique<testing::PrivateCupsd>(std::vector<testing::Queue>{
        {"receipt", "socket://127.0.0.1:" + std::to_string(device.port()), false, true},
        {"paused", "socket://127.0.0.1:" + std::to_string(device.port()), true, false},
        {"to-file", "file:///dev/null", false, false},
    });
  }
  // A call that yields no answer becomes a failed "not handled" one, so tests can read ok and
  // value without checking for absence.
  testing::Answer print(const std::string& printer, const std::vector<std::uint8_t>& bytes) {
    auto a = t.call("print_raw", {{"printer", printer}, {"jobName", "Receipt 42"}, {"data", bytes}});
    return a ? *a : testing::Answer{false, "not handled"};
  }
  // Declared before cupsd, so it is destroyed after the scheduler that sends to it.
  testing::CaptureListener device;
  std::unique_ptr<testing::PrivateCupsd> cupsd;
  TestApp t;
};

// The expected array is in name order, not in the order the queues were created. The whole-array
// comparison makes that order part of the check.
TEST_F(Spooler, ListsTheQueuesWithDefaultVirtualAndProblem) {
  auto a = t.call("list_printers", json::object());
  ASSERT_TRUE(a && a->ok) << (a ? a->value.dump() : "") << cupsd->log();
  const std::string port = "socket://127.0.0.1:" + std::to_string(device.port());
  const std::string raw = "Local Raw Printer";  // a queue without a driver
  EXPECT_EQ(a->value, (json::array({
                          {{"name", "paused"},
                           {"driver", raw},
                           {"port", port},
                           {"isDefault", false},
                           {"isVirtual", false},
                           {"problem", "paused"}},
                          {{"name", "receipt"},
                           {"driver", raw},
                           {"port", port},
                           {"isDefault", true},
                           {"isVirtual", false},
                           {"problem", nullptr}},
                          {{"name", "to-file"},
                           {"driver", raw},
                           {"port", "file:///dev/null"},
                           {"isDefault", false},
                           {"isVirtual", true},
                           {"problem", nullptr}},
                      })));
}

// Every byte value from 0 to 255, then a short control sequence ending in 0x00. Any text
// conversion, filtering or NUL truncation on the way to the socket would change the captured job.
TEST_F(Spooler, ARawJobArrivesByteForByte) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  for (int b : std::initializer_list<int>{0x1B, 0x40, 'T', 'a', 'r', 'v', 'o', '\n', 0x1D, 0x56, 0x00})
    bytes.push_back(static_cast<std::uint8_t>(b));
  auto a = print("receipt", bytes);
  ASSERT_TRUE(a.ok) << a.value << cupsd->log();
  EXPECT_EQ(a.value, (json{{"problem", nullptr}}));
  auto job = device.next_job();
  ASSERT_TRUE(job) << cupsd->log();
  EXPECT_EQ(*job, std::string(bytes.begin(), bytes.end()));
}

// Exactly kMaxJobBytes is accepted. The pattern has no short period: i=1 gives 131>>3=16, i=2
// gives 32, and i=16 gives 2096>>3=262, kept as 6 in a byte. The size is asserted first, and
// EXPECT_TRUE compares the bytes, so a mismatch does not print eight mebibytes.
TEST_F(Spooler, EightMebibytesPrint) {
  std::vector<std::uint8_t> bytes(kMaxJobBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) >> 3);
  auto a = print("receipt", bytes);
  ASSERT_TRUE(a.ok) << a.value;
  auto job = device.next_job();
  ASSERT_TRUE(job) << cupsd->log();
  ASSERT_EQ(job->size(), bytes.size());
  EXPECT_TRUE(*job == std::string(bytes.begin(), bytes.end()));
}

// A paused queue still accepts the job. The answer is ok and carries the queue's problem.
TEST_F(Spooler, APausedQueueTakesTheJobAndSaysSo) {
  auto a = print("paused", {0x1B, 0x40});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, (json{{"problem", "paused"}}));
}

// An unknown name gets its own code instead of a PRINT_FAILED answer.
TEST_F(Spooler, AnUnknownPrinterIsNotFound) {
  auto a = print("no-such-printer", {0x1B, 0x40});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "PRINTER_NOT_FOUND");
}

// CUPS_SERVER is set before the app is built and points at a socket that does not exist. Both
// commands then answer PRINT_FAILED followed by the numeric service-unavailable status. The
// variable is cleared afterwards so later tests in the process use the default server.
TEST(NoScheduler, IsAPrintFailure) {
  ::setenv("CUPS_SERVER", "/nonexistent/tarvo-cups.sock", 1);
  TestApp t;
  auto list = t.call("list_printers", json::object());
  EXPECT_EQ(list->value, "PRINT_FAILED:" + std::to_string(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE));
  auto job = t.call("print_raw", {{"printer", "receipt"}, {"jobName", "x"}, {"data", {1}}});
  EXPECT_EQ(job->value, "PRINT_FAILED:" + std::to_string(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE));
  ::unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace tarvo::printer
