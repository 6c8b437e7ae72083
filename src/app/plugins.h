// The shell's plug-in commands ("plugin:<plugin>|<command>"): windows, events,
// app facts, start with the session, process relaunch and self-update. Unlike
// the program's own commands they are refused per window by the context's
// grants: "Command {name} not allowed by ACL".
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "lib/application.h"
#include "util/resolver.h"

namespace tarvo {

class Plugins {
 public:
  // `relaunch` ends the program and starts it again.
  Plugins(Application& app, std::function<void()> relaunch);
  ~Plugins();

  // Answers one plug-in call made by the window `label`.
  void invoke(std::string_view label, std::string_view name, const json& args, Resolver& resolver);

 private:
  struct State;
  Application& app_;
  std::function<void()> relaunch_;
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
