// The one-shot answer channel of a page call. Exactly one of resolve / reject
// reaches the page; a resolver dropped without an answer rejects on its own so
// that no promise of the page is left pending.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/json.h"

namespace tarvo {

class Resolver {
 public:
  // ok=true: value is the result; ok=false: value is the rejection (a text).
  // May be called from any thread; the shell hands it to the page's thread.
  using Deliver = std::function<void(bool ok, json value)>;

  Resolver() = default;
  Resolver(std::string command, Deliver deliver)
      : state_(std::make_shared<State>(State{std::move(command), std::move(deliver)})) {}
  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver() {
    if (state_ && state_->deliver) reject("command " + state_->command + " ended without an answer");
  }

  void resolve(json value) { answer(true, std::move(value)); }
  void reject(std::string text) { answer(false, json(std::move(text))); }
  bool answered() const { return !state_ || !state_->deliver; }

 private:
  struct State {
    std::string command;
    Deliver deliver;
  };
  void answer(bool ok, json value) {
    if (!state_ || !state_->deliver) return;
    auto deliver = std::move(state_->deliver);
    state_->deliver = nullptr;
    deliver(ok, std::move(value));
  }
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
