/*
 * Implements the three secret commands on top of the platform secret store, which is reached
 * through the application's services. Each command reads the page's key and builds an entry with
 * secret_entry, whose target is the key, a dot and the application identifier. It answers with an
 * error when no store is present, and otherwise passes the entry to the store's get, set or
 * remove. secret_set also checks the value's UTF-16 size before it touches the store.
 */
#include "lib/secrets.h"

namespace tarvo {
namespace {

constexpr std::size_t kMaxUser = 513;
constexpr std::size_t kMaxTarget = 32767;
constexpr std::size_t kMaxSecretUtf16Bytes = 2560;

Error too_long(const std::string& name, std::size_t limit) {
  return err("Attribute '" + name + "' is longer than platform limit of " + std::to_string(limit) + " chars");
}

// UTF-16 code units of a UTF-8 text: four-byte sequences take two.
std::size_t utf16_units(const std::string& text) {
  std::size_t units = 0;
  // Continuation bytes (10xxxxxx) add nothing and every other byte starts a code point; a
  // four-byte lead (11110xxx) adds a second unit, so "é" counts as one unit and an emoji as two.
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if ((c & 0xF8) == 0xF0) ++units;  // beyond the BMP: a surrogate pair
  }
  return units;
}

platform::SecretStore* store(bridge::Args& args) { return args.app().services().secrets; }

Error no_store() { return err("Couldn't access platform secure storage: no secret store"); }

}  // namespace

Result<platform::SecretEntry> secret_entry(const std::string& identifier, const std::string& key) {
  // The key is measured in bytes before the target is built: a 513-byte key passes and a 514-byte
  // key fails.
  if (key.size() > kMaxUser) return too_long("username", kMaxUser);
  std::string target = key + "." + identifier;
  if (target.empty()) return err("Attribute target is invalid: cannot be empty");
  if (target.size() > kMaxTarget) return too_long("target", kMaxTarget);
  return platform::SecretEntry{identifier, key, std::move(target)};
}

Result<void> check_secret_size(const std::string& secret) {
  // Doubling turns code units into bytes: 1,280 units (2,560 bytes) pass and 1,281 fail.
  if (utf16_units(secret) * 2 > kMaxSecretUtf16Bytes)
    return too_long("password encoded as UTF-16", kMaxSecretUtf16Bytes);
  return {};
}

bridge::CommandResult secret_get(bridge::Args& args) {
  TRY(key, args.text("key"));
  TRY(entry, secret_entry(args.app().context().identifier, key));
  auto* secrets = store(args);
  if (!secrets) return no_store();
  TRY(found, secrets->get(entry));
  // A missing entry is not an error; the page gets null instead of a string.
  return found ? json(std::move(*found)) : json(nullptr);
}

bridge::CommandResult secret_set(bridge::Args& args) {
  TRY(key, args.text("key"));
  TRY(value, args.text("value"));
  TRY(entry, secret_entry(args.app().context().identifier, key));
  TRY_VOID(check_secret_size(value));
  auto* secrets = store(args);
  if (!secrets) return no_store();
  TRY_VOID(secrets->set(entry, value));
  return json(nullptr);
}

bridge::CommandResult secret_delete(bridge::Args& args) {
  TRY(key, args.text("key"));
  TRY(entry, secret_entry(args.app().context().identifier, key));
  auto* secrets = store(args);
  if (!secrets) return no_store();
  TRY_VOID(secrets->remove(entry));
  return json(nullptr);
}

}  // namespace tarvo
