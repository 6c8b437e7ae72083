// The print spooler as the printer commands see it. Linux stands in for
// Windows with CUPS: a printer is a CUPS queue, its driver the queue's make and
// model, its port the device URI, its state the queue's state and state
// reasons. Error codes in "PRINT_FAILED:{code}" are IPP status codes here (the
// Windows error codes there).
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
  std::string driver;      // printer-make-and-model
  std::string device_uri;  // device-uri
  int state = 3;           // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;  // printer-state-reasons, "none" left out
  std::uint32_t type = 0;  // printer-type bits (CUPS_PRINTER_*)
};

// Every queue of the scheduler, in its order. No queue: the empty list.
// Failure: "PRINT_FAILED:{code}".
Result<std::vector<PrinterFacts>> spooler_printers();

// The user's default printer (the environment, lpoptions, then the
// scheduler's default); empty when there is none.
std::string default_printer_name();

// Hands `data` to `printer` as one raw job named `job_name` and answers the
// printer's facts afterwards (none when they can't be read). Failures:
// "PRINTER_NOT_FOUND" when no queue has that name, else "PRINT_FAILED:{code}";
// a job that was created and then failed is cancelled.
Result<std::optional<PrinterFacts>> spooler_print_raw(const std::string& printer, const std::string& job_name,
                                                      std::span<const std::uint8_t> data);

}  // namespace tarvo::platform
