#include "tray/labels.h"

#include "lib/bridge.h"

namespace tarvo {

Labels default_labels() {
  return Labels{"Open Tarvo", "Troubleshoot", "Stop the gym's server and quit",
                "Tarvo: this PC is the gym's server"};
}

namespace {

Result<std::string> required_text(const json* value, const char* name) {
  if (!value) return err(std::string("missing field `") + name + "`");
  if (!value->is_string()) return err(bridge::Args::describe_mismatch(*value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const json* value) {
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return err(bridge::Args::describe_mismatch(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace

Result<Labels> parse_labels(const json& value) {
  const json *open = nullptr, *troubleshoot = nullptr, *quit = nullptr, *tooltip = nullptr;
  if (value.is_object()) {
    auto field = [&](const char* key) -> const json* {
      auto it = value.find(key);
      return it == value.end() ? nullptr : &*it;
    };
    open = field("open");
    troubleshoot = field("troubleshoot");
    quit = field("quit");
    tooltip = field("tooltip");
  } else if (value.is_array()) {
    if (value.size() != 4)
      return err("invalid length " + std::to_string(value.size()) + ", expected struct Labels with 4 elements");
    open = &value[0];
    troubleshoot = &value[1];
    quit = &value[2];
    tooltip = &value[3];
  } else {
    return err(bridge::Args::describe_mismatch(value, "struct Labels"));
  }
  Labels labels;
  TRY(o, required_text(open, "open"));
  TRY(t, optional_text(troubleshoot));
  TRY(q, required_text(quit, "quit"));
  TRY(tip, required_text(tooltip, "tooltip"));
  labels.open = std::move(o);
  labels.troubleshoot = std::move(t);
  labels.quit = std::move(q);
  labels.tooltip = std::move(tip);
  return labels;
}

}  // namespace tarvo
