/*
 * Connects the page's panel commands to the Panels state. c3_watch parses each panel object and
 * the UTC offset, then hands them with the shell to watch and returns its result; c3_status
 * returns the current statuses. Both go through panels_of, which prefers a managed Panels state.
 */
#include "c3/c3.h"

namespace tarvo::c3 {
namespace {

using bridge::Args;
using bridge::text_field;

Result<std::uint16_t> port(const json& object) { return bridge::unsigned_field<std::uint16_t>(object, "port", "u16"); }

}  // namespace

Result<PanelConfig> parse_panel_config(const json& value) {
  if (!value.is_object()) return err(Args::describe_mismatch(value, "struct PanelConfig"));
  TRY(host, text_field(value, "host"));
  TRY(p, port(value));
  std::string password;
  // A present password must pass secret_text_field, otherwise the whole config fails.
  if (value.contains("password")) {
    TRY(given, bridge::secret_text_field(value, "password"));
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
