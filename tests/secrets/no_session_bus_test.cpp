// Without a session bus the secret store is out of reach. The process points
// its session bus at a socket that does not exist before anything speaks D-Bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/secret_service_store.h"
#include "support/fakes.h"

namespace tarvo::testing {
namespace {

// The test application's services, with this secret store.
Services over(platform::SecretStore& store) {
  Services services;
  services.secrets = &store;
  return services;
}

TEST(NoSessionBus, CommandsAnswerThatTheStoreIsOutOfReach) {
  std::string dir = (std::filesystem::temp_directory_path() / "tarvo-no-bus-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/bus").c_str(), 1);
  unsetenv("DISPLAY");

  platform::SecretServiceStore store;
  TestApp app{over(store)};
  struct Call {
    std::string name;
    json args;
  };
  const Call calls[] = {
      {"secret_get", {{"key", "api-token"}}},
      {"secret_set", {{"key", "api-token"}, {"value", "token"}}},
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
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvo::testing
