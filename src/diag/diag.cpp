/*
 * Binds the four diagnostics commands to the checks and fixes, reading their arguments and the
 * services they act through.
 */
#include "diag/diag.h"

#include "platform/network.h"

namespace tarvo::diag {
namespace {

DiagServices services_of(Application& app) {
  // A DiagServices state, when the application holds one, is copied; each empty callable is then
  // filled with the system's version, so a state may replace only some of them.
  DiagServices s = app.has_state<DiagServices>() ? app.state<DiagServices>() : DiagServices{};
  if (!s.ping) s.ping = platform::ping_once;
  if (!s.firewall) s.firewall = platform::firewall_rule;
  if (!s.fixes.elevate) s.fixes.elevate = platform::run_elevated;
  return s;
}

}  // namespace
}  // namespace tarvo::diag

namespace tarvo {

bridge::CommandResult diag_reach(bridge::Args& args) {
  TRY(host, args.text("host"));
  TRY(port, args.optional_u16("port"));
  auto services = diag::services_of(args.app());
  return diag::reach_task(host, port, services.ping);
}

bridge::CommandResult diag_internet(bridge::Args& args) {
  auto services = diag::services_of(args.app());
  return diag::internet_task(services.internet);
}

bridge::CommandResult diag_system(bridge::Args& args) {
  auto services = diag::services_of(args.app());
  return diag::system_record(args.app().services().app_data_dir, services.firewall);
}

bridge::CommandResult diag_fix(bridge::Args& args) {
  TRY(fix, args.record("fix", diag::parse_fix));
  auto services = diag::services_of(args.app());
  TRY_VOID(diag::fix_task(fix, services.fixes));
  // A fix that applied answers null.
  return json(nullptr);
}

}  // namespace tarvo
