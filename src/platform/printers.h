// The print spooler as the printer commands see it: every printer with its
// driver, port and whether it needs attention, the user's default printer,
// and raw jobs. Windows asks the print spooler (winspool), Linux asks CUPS (a
// printer is a CUPS queue, its driver the queue's make and model, its port
// the device URI). Both judge a printer by the rules of
// platform/common/printer_rules.h. Error codes in "PRINT_FAILED:{code}" are
// Windows error codes there and IPP status codes here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

struct PrinterFacts {
  std::string name;
  std::string driver;
  std::string port;
  // Prints to a file, a fax or a document rather than on paper.
  bool is_virtual = false;
  // "paper_out", "paused", "offline", or none.
  std::optional<std::string> problem;
};

// Every printer, in the spooler's order. None: the empty list.
// Failure: "PRINT_FAILED:{code}".
Result<std::vector<PrinterFacts>> spooler_printers();

// The user's default printer; empty when there is none.
std::string default_printer_name();

// Hands `data` to `printer` as one raw job named `job_name` and answers the
// printer's problem afterwards (none as well when its state can't be read).
// Failures: "PRINTER_NOT_FOUND" when no printer has that name, else
// "PRINT_FAILED:{code}"; a job that was created and then failed is cancelled.
Result<std::optional<std::string>> spooler_print_raw(const std::string& printer, const std::string& job_name,
                                                     std::span<const std::uint8_t> data);

}  // namespace tarvo::platform
