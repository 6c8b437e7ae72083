#include "printer/printers.h"

#include <cups/cups.h>

#include <algorithm>

namespace tarvo::printer {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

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

std::optional<std::string> queue_problem(const platform::PrinterFacts& facts) {
  std::vector<std::string> reasons;
  for (const auto& r : facts.reasons) reasons.push_back(without_severity(r));
  auto has = [&](const char* r) { return std::find(reasons.begin(), reasons.end(), r) != reasons.end(); };
  if (has("media-empty") || has("media-needed")) return "paper_out";
  if (facts.state == IPP_PSTATE_STOPPED || has("paused")) return "paused";
  if (has("offline")) return "offline";
  return std::nullopt;
}

bool queue_virtual(const platform::PrinterFacts& facts) {
  if (windows_virtual(facts.device_uri, facts.driver)) return true;
  if (lower(facts.device_uri).rfind("file:", 0) == 0) return true;
  return (facts.type & CUPS_PRINTER_FAX) != 0;
}

json printer_record(const platform::PrinterFacts& facts, const std::string& default_name) {
  auto problem = queue_problem(facts);
  return json{{"name", facts.name},
              {"driver", facts.driver},
              {"port", facts.device_uri},
              {"isDefault", facts.name == default_name},
              {"isVirtual", queue_virtual(facts)},
              {"problem", problem ? json(*problem) : json(nullptr)}};
}

}  // namespace tarvo::printer

namespace tarvo {

bridge::CommandResult list_printers(bridge::Args&) {
  TRY(printers, platform::spooler_printers());
  std::string default_name = printers.empty() ? std::string() : platform::default_printer_name();
  json list = json::array();
  for (const auto& p : printers) list.push_back(printer::printer_record(p, default_name));
  return list;
}

bridge::CommandResult print_raw(bridge::Args& args) {
  TRY(name, args.text("printer"));
  TRY(job_name, args.text("jobName"));
  TRY(data, args.bytes("data"));
  if (data.empty() || data.size() > printer::kMaxJobBytes) return err("PRINT_FAILED:size");
  TRY(facts, platform::spooler_print_raw(name, job_name, data));
  std::optional<std::string> problem;
  if (facts) problem = printer::queue_problem(*facts);
  return json{{"problem", problem ? json(*problem) : json(nullptr)}};
}

}  // namespace tarvo
