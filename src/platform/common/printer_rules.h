// When a printer needs attention and when it is virtual, from what each
// spooler says about it. Plain rules without system calls, so that both are
// built (and tested) everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform {

// Windows, from the spooler's level-2 information: paper out (Status 0x10),
// then paused (Status 0x1), then offline (Attributes 0x400 or Status 0x80),
// else none.
std::optional<std::string> windows_problem(std::uint32_t status, std::uint32_t attributes);
// A printer that prints to a file, a fax or a document: the port (lower-cased)
// is one of "portprompt:", "nul:", "shrfax:", "xpsport:", "file:", or the
// driver (lower-cased) contains "pdf", "xps", "onenote", "fax" or "virtual".
bool windows_virtual(std::string_view port, std::string_view driver);

// A CUPS queue as the scheduler describes it.
struct CupsQueue {
  std::string name;
  std::string driver;                // printer-make-and-model
  std::string device_uri;            // device-uri
  int state = 3;                     // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;  // printer-state-reasons, "none" left out
  std::uint32_t type = 0;            // printer-type bits (CUPS_PRINTER_*)
};

inline constexpr int kCupsStateStopped = 5;              // IPP_PSTATE_STOPPED
inline constexpr std::uint32_t kCupsFaxQueue = 0x40000;  // CUPS_PRINTER_FAX

// The Windows rules over a CUPS queue: a state reason media-empty or
// media-needed is paper out; a stopped queue (or the reason "paused") is
// paused; a reason offline or offline-report is offline (reasons are read
// without their -error, -warning or -report suffix). A queue is virtual by the
// Windows rule on its driver and device URI, when its device URI writes to a
// file ("file:") or when CUPS marks it as a fax queue.
std::optional<std::string> queue_problem(const CupsQueue& queue);
bool queue_virtual(const CupsQueue& queue);

}  // namespace tarvo::platform
