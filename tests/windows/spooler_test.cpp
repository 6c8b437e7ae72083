// The spooler through winspool: printers installed for the test on local
// ports that are files, so that a raw job's bytes can be read back.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/printers.h"
#include "util/path_text.h"

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;

const wchar_t kDriver[] = L"Tarvo Test Receipt Driver";
// UTF-8 and UTF-16 of the receipt printer's name (with a character outside
// Latin-1, to see the conversion both ways).
constexpr const char* kReceipt = "Tarvo Kasse \xE2\x82\xAC";
const wchar_t kReceiptWide[] = L"Tarvo Kasse \u20AC";
const wchar_t kOffline[] = L"Tarvo Offline Receipt";
const wchar_t kToFile[] = L"Tarvo To File";

// Returns quietly when the printer can't be opened, so it also serves to clear a printer that
// isn't installed.
void delete_printer(const wchar_t* name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // OpenPrinterW takes a non-const name, hence the cast.
  if (!::OpenPrinterW(const_cast<wchar_t*>(name), &h, &admin)) return;
  ::DeletePrinter(h);
  ::ClosePrinter(h);
}

// A printer on `port` with the test's driver (wine's PostScript driver under
// another name: the driver never sees a raw job).
bool add_printer(const wchar_t* name, const std::wstring& port, DWORD attributes = 0) {
  // Removing any printer left by an earlier run keeps AddPrinterW from failing on a name that
  // exists.
  delete_printer(name);
  // pPortName is a non-const pointer, so the port is copied into a string the struct can point
  // into.
  std::wstring port_name = port;
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<wchar_t*>(name);
  info.pPortName = port_name.data();
  info.pDriverName = const_cast<wchar_t*>(kDriver);
  info.pPrintProcessor = const_cast<wchar_t*>(L"winprint");
  // RAW data goes to the port unchanged, which the byte-for-byte test relies on.
  info.pDatatype = const_cast<wchar_t*>(L"RAW");
  info.Attributes = attributes;
  HANDLE h = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!h) return false;
  ::ClosePrinter(h);
  return true;
}

bool add_driver() {
  // A writable array, because the DRIVER_INFO_3W path fields are non-const pointers.
  wchar_t driver_file[] = L"wineps.drv";
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = const_cast<wchar_t*>(kDriver);
  info.pDriverPath = driver_file;
  info.pConfigFile = driver_file;
  info.pDataFile = driver_file;
  info.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
  // A driver already installed counts as success, so repeated runs reuse it.
  return ::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES) ||
         ::GetLastError() == ERROR_PRINTER_DRIVER_ALREADY_INSTALLED;
}

// The file's bytes once the spooler has written them all (it may hand the job
// to the port after EndDocPrinter has returned).
std::string read_when_complete(const fs::path& file, std::size_t size) {
  std::string bytes;
  // Polls up to 200 times at 25 ms, about five seconds. A short file is still returned, so the
  // comparison fails and shows what arrived.
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() >= size) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return bytes;
}

class Spooler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id gives each run its own folder for the port files.
    dir_ = fs::temp_directory_path() / ("tarvo-spooler-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(dir_);
    // The && chain stops at the first failing step, so GetLastError below reports that step's
    // error.
    ready_ = add_driver() && add_printer(kReceiptWide, (dir_ / "receipt.prn").wstring()) &&
             add_printer(kOffline, (dir_ / "offline.prn").wstring(), PRINTER_ATTRIBUTE_WORK_OFFLINE) &&
             add_printer(kToFile, L"FILE:");
    // The reason is kept for SetUp, which skips every test with it.
    if (!ready_) why_ = "the test printers can't be installed (error " + std::to_string(::GetLastError()) + ")";
  }
  static void TearDownTestSuite() {
    for (const wchar_t* name : {kReceiptWide, kOffline, kToFile}) delete_printer(name);
    std::error_code ignored;
    // The error_code overload keeps cleanup from throwing if the folder is still held open.
    fs::remove_all(dir_, ignored);
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << why_;
  }

  static inline fs::path dir_;
  static inline bool ready_ = false;
  static inline std::string why_;
};

TEST_F(Spooler, ListsThePrintersWithTheDefaultOne) {
  // Making the receipt printer the default lets default_printer_name be checked below.
  ASSERT_TRUE(::SetDefaultPrinterW(kReceiptWide));
  auto printers = spooler_printers();
  ASSERT_TRUE(printers) << printers.error();
  auto find = [&](const std::string& name) -> const PrinterFacts* {
    auto it = std::find_if(printers->begin(), printers->end(), [&](const auto& p) { return p.name == name; });
    return it == printers->end() ? nullptr : &*it;
  };
  // Looked up by the UTF-8 name, so a match shows the wide name was converted correctly.
  const PrinterFacts* receipt = find(kReceipt);
  ASSERT_NE(receipt, nullptr);
  EXPECT_EQ(receipt->driver, "Tarvo Test Receipt Driver");
  // Compared as paths, so separator or spelling differences in the reported port don't matter.
  EXPECT_EQ(path_from_utf8(receipt->port), dir_ / "receipt.prn");
  EXPECT_FALSE(receipt->is_virtual);
  EXPECT_EQ(receipt->problem, std::nullopt);
  const PrinterFacts* to_file = find("Tarvo To File");
  ASSERT_NE(to_file, nullptr);
  EXPECT_EQ(to_file->port, "FILE:");
  // The FILE: port counts as virtual, unlike the receipt printer's file port.
  EXPECT_TRUE(to_file->is_virtual);
  EXPECT_EQ(default_printer_name(), kReceipt);
}

TEST_F(Spooler, ARawJobArrivesByteForByte) {
  std::vector<std::uint8_t> bytes;
  // All 256 byte values, then more bytes including zeros, check that nothing is altered or cut at
  // a zero byte.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  for (std::uint8_t b :
       std::initializer_list<std::uint8_t>{0x1B, 0x40, 'T', 'a', 'r', 'v', 'o', '\n', 0x00, 0x1D, 0x56, 0x00})
    bytes.push_back(b);
  // Success carries an optional problem; nullopt means the printer reported none.
  auto problem = spooler_print_raw(kReceipt, "Receipt 42", bytes);
  ASSERT_TRUE(problem) << problem.error();
  EXPECT_EQ(*problem, std::nullopt);
  EXPECT_EQ(read_when_complete(dir_ / "receipt.prn", bytes.size()), std::string(bytes.begin(), bytes.end()));
}

TEST_F(Spooler, AnOfflinePrinterTakesTheJobAndSaysSo) {
  auto printers = spooler_printers();
  ASSERT_TRUE(printers) << printers.error();
  auto it =
      std::find_if(printers->begin(), printers->end(), [](const auto& p) { return p.name == "Tarvo Offline Receipt"; });
  ASSERT_NE(it, printers->end());
  // The printer was added with the work-offline attribute, which both the listing and the print
  // call report.
  EXPECT_EQ(it->problem, "offline");
  auto problem = spooler_print_raw("Tarvo Offline Receipt", "Receipt", std::vector<std::uint8_t>{0x1B, 0x40});
  ASSERT_TRUE(problem) << problem.error();
  // The job still succeeds; the offline state comes back as the problem rather than an error.
  EXPECT_EQ(*problem, "offline");
}

TEST_F(Spooler, AnUnknownPrinterIsNotFound) {
  auto problem = spooler_print_raw("Tarvo No Such Printer", "Receipt", std::vector<std::uint8_t>{0x1B, 0x40});
  ASSERT_FALSE(problem);
  EXPECT_EQ(problem.error(), "PRINTER_NOT_FOUND");
}

}  // namespace
}  // namespace tarvo::platform
