/*
 * Reduces printer status from Windows or from a CUPS queue to one problem name (paper_out, paused
 * or offline), and decides whether a printer is virtual (PDF, XPS, fax, file and the like). In
 * each check the first match wins. The CUPS test for virtual printers reuses the Windows port and
 * driver test.
 */
#include "platform/common/printer_rules.h"

#include <algorithm>

namespace tarvo::platform {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Strips one severity suffix, so "media-empty-error" matches "media-empty". A reason equal to the
// bare suffix is kept whole.
std::string without_severity(std::string reason) {
  for (const char* suffix : {"-error", "-warning", "-report"}) {
    std::string_view sv(suffix);
    if (reason.size() > sv.size() && reason.compare(reason.size() - sv.size(), sv.size(), sv) == 0)
      return reason.substr(0, reason.size() - sv.size());
  }
  return reason;
}

}  // namespace

std::optional<std::string> windows_problem(std::uint32_t status, std::uint32_t attributes) {
  // The order of tests sets priority: paper out before paused, and paused before offline.
  if (status & 0x10) return "paper_out";
  if (status & 0x1) return "paused";
  if ((attributes & 0x400) || (status & 0x80)) return "offline";
  return std::nullopt;
}

bool windows_virtual(std::string_view port, std::string_view driver) {
  const std::string p = lower(port), d = lower(driver);
  for (const char* name : {"portprompt:", "nul:", "shrfax:", "xpsport:", "file:"})
    if (p == name) return true;
  for (const char* word : {"pdf", "xps", "onenote", "fax", "virtual"})
    if (d.find(word) != std::string::npos) return true;
  return false;
}

std::optional<std::string> queue_problem(const CupsQueue& queue) {
  std::vector<std::string> reasons;
  for (const auto& r : queue.reasons) reasons.push_back(without_severity(r));
  auto has = [&](const char* r) { return std::find(reasons.begin(), reasons.end(), r) != reasons.end(); };
  if (has("media-empty") || has("media-needed")) return "paper_out";
  if (queue.state == kCupsStateStopped || has("paused")) return "paused";
  if (has("offline")) return "offline";
  return std::nullopt;
}

bool queue_virtual(const CupsQueue& queue) {
  if (windows_virtual(queue.device_uri, queue.driver)) return true;
  // Any device URI that starts with file: counts, not only the bare "file:".
  if (lower(queue.device_uri).rfind("file:", 0) == 0) return true;
  return (queue.type & kCupsFaxQueue) != 0;
}

}  // namespace tarvo::platform
