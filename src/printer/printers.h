// list_printers and print_raw: the PC's printers with the ones that need
// attention marked, and raw jobs (ESC/POS receipts) of 1 B to 8 MiB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge.h"
#include "platform/printers.h"

namespace tarvo::printer {

inline constexpr std::size_t kMaxJobBytes = 8 * 1024 * 1024;

// The Windows rules, from the spooler's level-2 information: paper out
// (Status 0x10), then paused (Status 0x1), then offline (Attributes 0x400 or
// Status 0x80), else none.
std::optional<std::string> windows_problem(std::uint32_t status, std::uint32_t attributes);
// A printer that prints to a file, a fax or a document: the port (lower-cased)
// is one of "portprompt:", "nul:", "shrfax:", "xpsport:", "file:", or the
// driver (lower-cased) contains "pdf", "xps", "onenote", "fax" or "virtual".
bool windows_virtual(std::string_view port, std::string_view driver);

// The same rules over a CUPS queue: a state reason media-empty or
// media-needed is paper out; a stopped queue (or the reason "paused") is
// paused; a reason offline or offline-report is offline (reasons are read
// without their -error, -warning or -report suffix). A queue is virtual by the
// Windows rule on its driver and device URI, when its device URI writes to a
// file ("file:") or when CUPS marks it as a fax queue.
std::optional<std::string> queue_problem(const platform::PrinterFacts& facts);
bool queue_virtual(const platform::PrinterFacts& facts);

// {name, driver, port, isDefault, isVirtual, problem}.
json printer_record(const platform::PrinterFacts& facts, const std::string& default_name);

}  // namespace tarvo::printer

namespace tarvo {
bridge::CommandResult list_printers(bridge::Args& args);
bridge::CommandResult print_raw(bridge::Args& args);
}  // namespace tarvo
