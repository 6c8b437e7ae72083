// A keyring that is locked and can't be unlocked (no prompt can be shown):
// the entry is out of reach, never absent. Runs in a process of its own
// under tests/support/with-keyring.sh, since nothing unlocks the keyring again.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/secret_service_store.h"
#include "secrets/keyring.h"
#include "support/fakes.h"

namespace tarvo::testing {
namespace {

// The test application's services, with this secret store.
Services over(platform::SecretStore& store) {
  Services services;
  services.secrets = &store;
  return services;
}

TEST(LockedKeyring, CommandsAnswerThatTheStoreIsOutOfReach) {
  if (!keyring::is_private())
    GTEST_FAIL() << "run through tests/support/with-keyring.sh: this test locks the session's keyring";
  platform::SecretServiceStore store;
  TestApp app{over(store)};
  auto stored = app.call("secret_set", {{"key", "api-token"}, {"value", "token"}});
  ASSERT_TRUE(stored && stored->ok);
  keyring::lock_default_collection();

  struct Call {
    std::string name;
    json args;
  };
  const Call calls[] = {
      {"secret_get", {{"key", "api-token"}}},
      {"secret_set", {{"key", "api-token"}, {"value", "other"}}},
      {"secret_delete", {{"key", "api-token"}}},
  };
  const std::string prefix = "Couldn't access platform secure storage: ";
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    auto answer = app.call(name, args);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    ASSERT_TRUE(answer->value.is_string()) << answer->value;
    EXPECT_EQ(answer->value.get<std::string>().substr(0, prefix.size()), prefix) << answer->value;
  }
}

}  // namespace
}  // namespace tarvo::testing
