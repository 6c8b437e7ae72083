/*
 * Turns the spooler's printer facts into JSON records for list_printers, and sends raw job bytes
 * through the spooler for print_raw. Each result reports the spooler's problem text, or null when
 * there is none.
 */
#include "printer/printers.h"

namespace tarvo::printer {
namespace {

// An absent problem becomes JSON null, so the "problem" key is present in every record and print
// answer.
json problem_value(const std::optional<std::string>& problem) { return problem ? json(*problem) : json(nullptr); }

}  // namespace

json printer_record(const platform::PrinterFacts& facts, const std::string& default_name) {
  return json{{"name", facts.name},
              {"driver", facts.driver},
              {"port", facts.port},
              {"isDefault", facts.name == default_name},
              {"isVirtual", facts.is_virtual},
              {"problem", problem_value(facts.problem)}};
}

}  // namespace tarvo::printer

namespace tarvo {

bridge::CommandResult list_printers(bridge::Args&) {
  TRY(printers, platform::spooler_printers());
  // The default printer's name is only looked up when at least one printer exists; with none, the
  // loop below never compares against it.
  std::string default_name = printers.empty() ? std::string() : platform::default_printer_name();
  json list = json::array();
  for (const auto& p : printers) list.push_back(printer::printer_record(p, default_name));
  return list;
}

bridge::CommandResult print_raw(bridge::Args& args) {
  TRY(name, args.text("printer"));
  TRY(job_name, args.text("jobName"));
  TRY(data, args.bytes("data"));
  // Empty data and data over kMaxJobBytes (8 MiB) are refused before the spooler is called; a job
  // of exactly 8 * 1024 * 1024 bytes passes.
  if (data.empty() || data.size() > printer::kMaxJobBytes) return err("PRINT_FAILED:size");
  TRY(problem, platform::spooler_print_raw(name, job_name, data));
  return json{{"problem", printer::problem_value(problem)}};
}

}  // namespace tarvo
