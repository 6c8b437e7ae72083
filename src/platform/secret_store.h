// The user's secret store: one text per (service, account). The Linux
// implementation speaks the Secret Service over D-Bus through libsecret.
#pragma once

#include <optional>
#include <string>

#include "util/result.h"

namespace tarvo::platform {

struct SecretEntry {
  std::string service;  // the application identifier
  std::string account;  // the page's key
  std::string target;   // account + "." + service, the entry's display name
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // nullopt when there is no entry. Error texts reach the page as they are.
  virtual Result<std::optional<std::string>> get(const SecretEntry& entry) = 0;
  virtual Result<void> set(const SecretEntry& entry, const std::string& secret) = 0;
  // Deleting an absent entry is success.
  virtual Result<void> remove(const SecretEntry& entry) = 0;
};

}  // namespace tarvo::platform
