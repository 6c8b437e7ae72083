// secret_get / secret_set / secret_delete: texts kept in the user's secret
// store under the application identifier, one entry per page key.
#pragma once

#include <string>

#include "lib/bridge.h"
#include "platform/secret_store.h"

namespace tarvo {

// Builds the entry for `key`, applying the store's limits (key at most 513
// bytes, target not empty and at most 32,767 bytes).
Result<platform::SecretEntry> secret_entry(const std::string& identifier, const std::string& key);
// The secret's size in UTF-16 bytes must be at most 2,560.
Result<void> check_secret_size(const std::string& secret);

bridge::CommandResult secret_get(bridge::Args& args);
bridge::CommandResult secret_set(bridge::Args& args);
bridge::CommandResult secret_delete(bridge::Args& args);

}  // namespace tarvo
