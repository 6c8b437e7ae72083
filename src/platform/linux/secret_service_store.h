// The secret store over the Secret Service (D-Bus) through libsecret: one
// item per entry in the default collection, found by its service and account
// attributes.
#pragma once

#include "platform/secret_store.h"

namespace tarvo::platform {

class SecretServiceStore : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const SecretEntry& entry) override;
  Result<void> set(const SecretEntry& entry, const std::string& secret) override;
  Result<void> remove(const SecretEntry& entry) override;
};

}  // namespace tarvo::platform
