#include "c3/c3.h"

#include <limits>

namespace tarvo::c3 {
namespace {

using bridge::Args;

Result<std::string> text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return err(std::string("missing field `") + key + "`");
  if (!it->is_string()) return err(Args::describe_mismatch(*it, "a string"));
  return it->get<std::string>();
}

Result<std::uint16_t> port(const json& object) {
  auto it = object.find("port");
  if (it == object.end()) return err("missing field `port`");
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max())
    return static_cast<std::uint16_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
      it->get<std::int64_t>() <= std::numeric_limits<std::uint16_t>::max())
    return static_cast<std::uint16_t>(it->get<std::int64_t>());
  return err(Args::describe_mismatch(*it, "u16"));
}

}  // namespace

Result<PanelConfig> parse_panel_config(const json& value) {
  if (!value.is_object()) return err(Args::describe_mismatch(value, "struct PanelConfig"));
  TRY(host, text(value, "host"));
  TRY(p, port(value));
  std::string password;
  if (value.contains("password")) {
    TRY(given, text(value, "password"));
    password = std::move(given);
  }
  return PanelConfig{std::move(host), p, std::move(password)};
}

Panels& panels_of(Application& app) {
  if (app.has_state<Panels>()) return app.state<Panels>();
  return Panels::process();
}

}  // namespace tarvo::c3

namespace tarvo {

bridge::CommandResult c3_watch(bridge::Args& args) {
  TRY(panels, args.records("panels", c3::parse_panel_config));
  TRY(offset, args.i32("utcOffsetMinutes"));
  return c3::panels_of(args.app()).watch(panels, offset, args.app().shell());
}

bridge::CommandResult c3_status(bridge::Args& args) { return c3::panels_of(args.app()).statuses(); }

}  // namespace tarvo
