/*
 * Turns the page's label record into Labels, with every text required except troubleshoot, and
 * supplies the fallback texts used until the page sends its own.
 */
#include "tray/labels.h"

#include "lib/bridge.h"

namespace tarvo {

Labels default_labels() {
  return Labels{"Open Tarvo", "Troubleshoot", "Stop the gym's server and quit", "Tarvo: this PC is the gym's server"};
}

namespace {

Result<std::optional<std::string>> optional_text(const json* value) {
  // Absent and null both mean no troubleshoot item; any other non-string is an error.
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return err(bridge::Args::describe_mismatch(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace

Result<Labels> parse_labels(const json& value) {
  // fields holds one entry per listed name, in this order, so the indexes below follow it.
  TRY(fields, bridge::record_fields(value, "struct Labels", {"open", "troubleshoot", "quit", "tooltip"}));
  Labels labels;
  TRY(o, bridge::required_text(fields[0], "open"));
  TRY(t, optional_text(fields[1]));
  TRY(q, bridge::required_text(fields[2], "quit"));
  TRY(tip, bridge::required_text(fields[3], "tooltip"));
  labels.open = std::move(o);
  labels.troubleshoot = std::move(t);
  labels.quit = std::move(q);
  labels.tooltip = std::move(tip);
  return labels;
}

}  // namespace tarvo
