// The print spooler through winspool: the local and connected printers at
// level 2, the user's default printer, and raw jobs (the bytes go to the
// printer's port as they are, without a driver rendering them).
#include <windows.h>
#include <winspool.h>

#include <memory>
#include <vector>

#include "platform/common/printer_rules.h"
#include "platform/printers.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

Error failed(DWORD code) { return err("PRINT_FAILED:" + std::to_string(code)); }

std::string text_of(const wchar_t* text) { return text ? win::from_wide_lossy(text) : std::string(); }

// A buffer of `size` bytes, 8-byte aligned for the structures the spooler
// writes at its start.
std::vector<std::uint64_t> aligned_buffer(DWORD size) { return std::vector<std::uint64_t>((size + 7) / 8); }

PrinterFacts facts_of(const PRINTER_INFO_2W& info) {
  PrinterFacts facts;
  facts.name = text_of(info.pPrinterName);
  facts.driver = text_of(info.pDriverName);
  facts.port = text_of(info.pPortName);
  facts.is_virtual = windows_virtual(facts.port, facts.driver);
  facts.problem = windows_problem(info.Status, info.Attributes);
  return facts;
}

struct PrinterClose {
  void operator()(HANDLE h) const { ::ClosePrinter(h); }
};
using Printer = std::unique_ptr<void, PrinterClose>;

// The problem from the printer's level-2 information; none when it can't be
// read.
std::optional<std::string> problem_of(HANDLE printer) {
  DWORD needed = 0;
  ::GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  auto buffer = aligned_buffer(needed);
  if (!::GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) return std::nullopt;
  const auto& info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return windows_problem(info.Status, info.Attributes);
}

}  // namespace

Result<std::vector<PrinterFacts>> spooler_printers() {
  constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  std::vector<PrinterFacts> printers;
  DWORD needed = 0, count = 0;
  ::EnumPrintersW(kFlags, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return printers;  // no printer at all
  auto buffer = aligned_buffer(needed);
  if (!::EnumPrintersW(kFlags, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count))
    return failed(::GetLastError());
  const auto* infos = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  printers.reserve(count);
  for (DWORD i = 0; i < count; ++i) printers.push_back(facts_of(infos[i]));
  return printers;
}

std::string default_printer_name() {
  DWORD length = 0;
  ::GetDefaultPrinterW(nullptr, &length);
  if (length == 0) return "";
  std::wstring name(length, L'\0');
  if (!::GetDefaultPrinterW(name.data(), &length)) return "";
  name.resize(wcsnlen(name.c_str(), name.size()));
  return win::from_wide_lossy(name);
}

Result<std::optional<std::string>> spooler_print_raw(const std::string& printer, const std::string& job_name,
                                                     std::span<const std::uint8_t> data) {
  std::wstring name = win::to_wide_lossy(printer);
  std::wstring document = win::to_wide_lossy(job_name);
  HANDLE handle = nullptr;
  if (!::OpenPrinterW(name.data(), &handle, nullptr)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_INVALID_PRINTER_NAME) return err("PRINTER_NOT_FOUND");
    return failed(code);
  }
  Printer open(handle);

  wchar_t raw[] = L"RAW";
  DOC_INFO_1W doc{document.data(), nullptr, raw};
  if (::StartDocPrinterW(handle, 1, reinterpret_cast<BYTE*>(&doc)) == 0) return failed(::GetLastError());
  // From here on a failure cancels the job, so that no half job stays queued.
  auto abort_job = [&](DWORD code) -> Error {
    ::AbortPrinter(handle);
    return failed(code);
  };
  if (!::StartPagePrinter(handle)) return abort_job(::GetLastError());
  std::size_t at = 0;
  while (at < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - at, 1u << 30));
    DWORD written = 0;
    if (!::WritePrinter(handle, const_cast<std::uint8_t*>(data.data() + at), chunk, &written) || written == 0)
      return abort_job(::GetLastError());
    at += written;
  }
  if (!::EndPagePrinter(handle)) return abort_job(::GetLastError());
  if (!::EndDocPrinter(handle)) return abort_job(::GetLastError());
  return problem_of(handle);
}

}  // namespace tarvo::platform
