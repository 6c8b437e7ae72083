// Pulse bounds, device units, the channel rule and the on / wait / off
// pattern with its retried off-switch.
#include <gtest/gtest.h>

#include <deque>

#include "gate/pulse.h"

namespace tarvo::gate {
namespace {

// Values below 100 rise to 100, and values above 10000 fall to 10000, up to the largest uint32.
TEST(Pulse, IsClampedTo100To10000Ms) {
  const std::pair<std::uint32_t, long> cases[] = {{0, 100},     {50, 100},      {100, 100},     {101, 101},
                                                  {5000, 5000}, {10000, 10000}, {60000, 10000}, {4294967295u, 10000}};
  for (auto [sent, pulsed] : cases) EXPECT_EQ(clamp_pulse(sent).count(), pulsed) << sent;
}

// The units are the milliseconds divided by 100 with the remainder dropped, so 199 gives 1.
TEST(Pulse, TerminalsCountWhole100MsUnitsRoundedDown) {
  const std::pair<long, std::uint32_t> cases[] = {{100, 1}, {150, 1}, {199, 1}, {200, 2}, {1000, 10}, {10000, 100}};
  for (auto [ms, units] : cases) EXPECT_EQ(terminal_units(milliseconds(ms)), units) << ms;
}

// Seconds round up, so 1001 ms gives 2, and the count stops at 254: 600000 ms gives 254, not 600.
TEST(Pulse, PanelsCountWholeSecondsRoundedUp) {
  const std::pair<long, int> cases[] = {{100, 1},    {1000, 1},     {1001, 2},    {1500, 2},
                                        {10000, 10}, {254000, 254}, {600000, 254}};
  for (auto [ms, seconds] : cases) EXPECT_EQ(panel_seconds(milliseconds(ms)), seconds) << ms;
}

// Only gate channel 0 changes, to 1; every other number is written as it is.
TEST(Pulse, ChannelsZeroAndOneAreTheFirstRelay) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {8, 8}, {255, 255}};
  for (auto [gate, written] : cases) EXPECT_EQ(relay_channel(static_cast<std::uint8_t>(gate)), written) << gate;
}

// Answers each switch with the next scripted outcome (a text fails it).
class ScriptedOutput : public Output {
 public:
  explicit ScriptedOutput(std::deque<std::optional<std::string>> outcomes) : outcomes_(std::move(outcomes)) {}
  // Each set call records on or off and takes the next outcome from the front, so a script must
  // hold one entry for every call the pulse makes.
  Result<void> set(bool on) override {
    calls.push_back(on ? "on" : "off");
    auto outcome = outcomes_.front();
    outcomes_.pop_front();
    if (outcome) return err(*outcome);
    return {};
  }
  std::vector<std::string> calls;

 private:
  std::deque<std::optional<std::string>> outcomes_;
};

// After a successful on, run_pulse sleeps for the pulse and switches off. Each failed off is
// followed by 200 ms and, up to three offs in all, another try, and the last error is returned. A
// failed on returns at once.
TEST(Pulse, OnWaitOffWithRetriedOff) {
  using O = std::optional<std::string>;
  struct Case {
    const char* name;
    std::deque<O> outcomes;
    std::vector<std::string> calls;
    std::vector<long> sleeps;
    O error;
  };
  const Case cases[] = {
      {"clean pulse", {O{}, O{}}, {"on", "off"}, {700}, O{}},
      {"on fails: no wait, no off", {O{"on broke"}}, {"on"}, {}, O{"on broke"}},
      {"second off succeeds", {O{}, O{"off 1"}, O{}}, {"on", "off", "off"}, {700, 200}, O{}},
      {"three offs fail: the third error after 600 ms more",
       {O{}, O{"off 1"}, O{"off 2"}, O{"off 3"}},
       {"on", "off", "off", "off"},
       {700, 200, 200, 200},
       O{"off 3"}},
  };
  for (const auto& c : cases) {
    ScriptedOutput output(c.outcomes);
    std::vector<long> sleeps;
    // The sleep only records its length, so no case really waits.
    auto result = run_pulse(output, milliseconds(700), [&](milliseconds d) { sleeps.push_back(d.count()); });
    EXPECT_EQ(output.calls, c.calls) << c.name;
    EXPECT_EQ(sleeps, c.sleeps) << c.name;
    EXPECT_EQ(result.ok(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(result.error(), *c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarvo::gate
