// The session's Secret Service as another client sees it, for tests: items
// found by their attributes alone, raw items that the commands cannot write,
// and a locked default collection. Every helper reports its own failures to
// GoogleTest.
#pragma once

#include <string>
#include <vector>

namespace tarvo::testing::keyring {

// True inside tests/support/with-keyring.sh: a private keyring that tests may
// fill and lock. Outside it the tests would reach the user's own keyring.
bool is_private();

struct Item {
  std::string label;
  std::string secret;      // the raw bytes
  std::string collection;  // D-Bus object path
};

// Every item whose `service` and `account` attributes are these.
std::vector<Item> find(const std::string& service, const std::string& account);

// A new item in the default collection holding `bytes`, which need not be text.
void store_raw(const std::string& service, const std::string& account, const std::string& bytes);

std::string default_collection();

// Locks the default collection. Nothing unlocks it again without a prompt.
void lock_default_collection();

}  // namespace tarvo::testing::keyring
