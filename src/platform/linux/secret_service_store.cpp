#include "platform/linux/secret_service_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace tarvo::platform {
namespace {

// Items carry two attributes, so that an entry is found by its service and
// account alone (also by other Secret Service clients: the schema name is not
// part of the match).
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "app.tarvo.SecretEntry";
    v.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    v.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    v.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;  // the list ends at the first attribute without a name
  }();
  return &s;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
// A list of SecretItem references, as the search hands them out.
struct ItemsFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemsFree>;

// The store is out of reach: no session bus, no Secret Service on it (or its
// activation failed), a collection that stays locked (the unlock prompt could
// not be shown or was dismissed), or a default collection that does not exist
// (gnome-keyring answers "Object does not exist at path ..." as an unknown
// method when its login keyring could not be created).
bool unreachable(const GError* e) {
  if (e->domain == SECRET_ERROR) return e->code == SECRET_ERROR_IS_LOCKED || e->code == SECRET_ERROR_NO_SUCH_OBJECT;
  if (e->domain == G_IO_ERROR)
    return e->code == G_IO_ERROR_CLOSED || e->code == G_IO_ERROR_NOT_CONNECTED ||
           e->code == G_IO_ERROR_CONNECTION_REFUSED || e->code == G_IO_ERROR_NOT_FOUND ||
           e->code == G_IO_ERROR_BROKEN_PIPE || e->code == G_IO_ERROR_CANCELLED;
  if (e->domain == G_DBUS_ERROR) {
    switch (e->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_UNKNOWN_OBJECT:
      case G_DBUS_ERROR_UNKNOWN_METHOD:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
      case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY: return true;
      default: return false;
    }
  }
  return false;
}

Error to_error(const ErrorPtr& e) {
  std::string message = e->message ? e->message : "unknown error";
  if (unreachable(e.get())) return err("Couldn't access platform secure storage: " + message);
  return err("Platform secure storage failure: " + message);
}

Result<ServicePtr> connect() {
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  ErrorPtr e(raw);
  if (!service) {
    // Whatever stops us from reaching the service means the store is out of reach.
    std::string message = e && e->message ? e->message : "no Secret Service";
    return err("Couldn't access platform secure storage: " + message);
  }
  return service;
}

// UTF-8 as the Unicode standard defines it (no overlong forms, no surrogates,
// nothing above U+10FFFF). NUL is a character like any other.
bool valid_utf8(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else return false;
    if (n - i < len) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Attribute values and labels travel as D-Bus strings: UTF-8 that ends at the
// first NUL byte (a key with one would alias a shorter key).
Result<void> check_text(const char* name, const std::string& text) {
  if (text.find('\0') != std::string::npos)
    return err(std::string("Attribute ") + name + " is invalid: cannot contain a NUL character");
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
    return err(std::string("Attribute ") + name + " is invalid: not UTF-8 encoded");
  return {};
}

Result<TablePtr> attributes(const SecretEntry& entry) {
  TRY_VOID(check_text("service", entry.service));
  TRY_VOID(check_text("account", entry.account));
  TablePtr table(
      secret_attributes_build(schema(), "service", entry.service.c_str(), "account", entry.account.c_str(), nullptr));
  if (!table) return err("Platform secure storage failure: the entry's attributes were refused");
  return table;
}

// The entry's items in every collection, unlocked where the service lets us
// (it may prompt). Items that stay locked are out of reach: they must neither
// read as absent nor survive a delete that reports success.
Result<ItemList> find_items(SecretService* service, GHashTable* attrs) {
  GError* raw = nullptr;
  ItemList items(secret_service_search_sync(service, schema(), attrs,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                            nullptr, &raw));
  ErrorPtr e(raw);
  if (e) return to_error(e);
  return items;
}

Error locked() { return err("Couldn't access platform secure storage: the keyring holding the entry is locked"); }

}  // namespace

Result<std::optional<std::string>> SecretServiceStore::get(const SecretEntry& entry) {
  TRY(attrs, attributes(entry));
  TRY(service, connect());
  TRY(items, find_items(service.get(), attrs.get()));
  if (!items) return std::optional<std::string>{};
  // Of several items (in several collections), the last one written answers.
  SecretItem* item = nullptr;
  for (GList* l = items.get(); l; l = l->next) {
    auto* candidate = SECRET_ITEM(l->data);
    if (secret_item_get_locked(candidate)) continue;
    if (!item || secret_item_get_modified(candidate) > secret_item_get_modified(item)) item = candidate;
  }
  if (!item) return locked();
  GError* raw = nullptr;
  secret_item_load_secret_sync(item, nullptr, &raw);
  ErrorPtr e(raw);
  if (e) return to_error(e);
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return err("Platform secure storage failure: the item has no secret");
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(data), length)) return err("Data is not UTF-8 encoded");
  return std::optional<std::string>(std::string(data, length));
}

Result<void> SecretServiceStore::set(const SecretEntry& entry, const std::string& secret) {
  TRY(attrs, attributes(entry));
  TRY_VOID(check_text("target", entry.target));
  TRY(service, connect());
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  // Replaces the item with the same attributes in the default collection.
  GError* raw = nullptr;
  gboolean stored = secret_service_store_sync(service.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                              entry.target.c_str(), value.get(), nullptr, &raw);
  ErrorPtr e(raw);
  if (e) return to_error(e);
  if (!stored) return err("Platform secure storage failure: the item was not stored");
  return {};
}

Result<void> SecretServiceStore::remove(const SecretEntry& entry) {
  TRY(attrs, attributes(entry));
  TRY(service, connect());
  TRY(items, find_items(service.get(), attrs.get()));
  for (GList* l = items.get(); l; l = l->next)
    if (secret_item_get_locked(SECRET_ITEM(l->data))) return locked();
  for (GList* l = items.get(); l; l = l->next) {
    GError* raw = nullptr;
    secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &raw);
    ErrorPtr e(raw);
    if (e) return to_error(e);
  }
  return {};
}

}  // namespace tarvo::platform
