// list_printers and print_raw: the PC's printers with the ones that need
// attention marked, and raw jobs (ESC/POS receipts) of 1 B to 8 MiB.
#pragma once

#include <cstdint>
#include <string>

#include "lib/bridge.h"
#include "platform/printers.h"

namespace tarvo::printer {

inline constexpr std::size_t kMaxJobBytes = 8 * 1024 * 1024;

// {name, driver, port, isDefault, isVirtual, problem}.
json printer_record(const platform::PrinterFacts& facts, const std::string& default_name);

}  // namespace tarvo::printer

namespace tarvo {
bridge::CommandResult list_printers(bridge::Args& args);
bridge::CommandResult print_raw(bridge::Args& args);
}  // namespace tarvo
