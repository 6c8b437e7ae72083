// The secret store over the Windows Credential Manager: one generic
// credential of the current user per entry. Its target name is the entry's
// target (account + "." + service), its user name the account, and its blob
// the secret as UTF-16LE without a terminating zero, so that every build
// finds what an earlier one stored.
#pragma once

#include "platform/secret_store.h"

namespace tarvo::platform {

class CredentialManagerStore : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const SecretEntry& entry) override;
  Result<void> set(const SecretEntry& entry, const std::string& secret) override;
  Result<void> remove(const SecretEntry& entry) override;
};

}  // namespace tarvo::platform
