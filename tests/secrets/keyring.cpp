/*
 * Helpers that reach the session's Secret Service through libsecret's synchronous calls, each
 * opening its own connection with service() and releasing every object it takes before returning.
 * Items are matched by a service/account attribute pair; find copies label, raw secret bytes and
 * collection path, store_raw writes arbitrary bytes, and the last two resolve the default alias.
 * Failures go to ADD_FAILURE and the helper returns an empty or partial result.
 */
#include "secrets/keyring.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

namespace tarvo::testing::keyring {
namespace {

// Returns null after recording the failure; otherwise the caller owns the reference.
SecretService* service() {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!s) ADD_FAILURE() << "no Secret Service: " << (error ? error->message : "?");
  g_clear_error(&error);
  return s;
}

// The table frees its keys and values with g_free, so both are duplicated; the caller unrefs it.
GHashTable* attributes(const std::string& service, const std::string& account) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table, g_strdup("account"), g_strdup(account.c_str()));
  return table;
}

SecretCollection* default_collection_object(SecretService* s) {
  GError* error = nullptr;
  SecretCollection* c =
      secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (!c) ADD_FAILURE() << "no default collection: " << (error ? error->message : "none");
  g_clear_error(&error);
  return c;
}

}  // namespace

bool is_private() { return std::getenv("TARVO_PRIVATE_KEYRING") != nullptr; }

std::vector<Item> find(const std::string& svc, const std::string& account) {
  std::vector<Item> out;
  SecretService* s = service();
  if (!s) return out;
  GHashTable* attrs = attributes(svc, account);
  GError* error = nullptr;
  // SEARCH_ALL returns every match, not only the first; UNLOCK tries to unlock locked items;
  // LOAD_SECRETS fetches values so secret_item_get_secret needs no further call.
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  GList* items = secret_service_search_sync(s, nullptr, attrs, flags, nullptr, &error);
  if (error) ADD_FAILURE() << "search failed: " << error->message;
  for (GList* l = items; l; l = l->next) {
    auto* item = SECRET_ITEM(l->data);
    Item found;
    gchar* label = secret_item_get_label(item);
    found.label = label ? label : "";
    g_free(label);
    // With no loaded value, for example when the item stayed locked, the secret is left empty.
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* data = secret_value_get(value, &length);
      found.secret.assign(data, length);
      secret_value_unref(value);
    }
    std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // The collection is the item path minus its last segment: "/a/b/7" gives "/a/b".
    found.collection = path.substr(0, path.rfind('/'));
    out.push_back(std::move(found));
  }
  g_list_free_full(items, g_object_unref);
  g_clear_error(&error);
  g_hash_table_unref(attrs);
  g_object_unref(s);
  return out;
}

void store_raw(const std::string& svc, const std::string& account, const std::string& bytes) {
  SecretService* s = service();
  if (!s) return;
  GHashTable* attrs = attributes(svc, account);
  // The explicit length keeps NUL and non-UTF-8 bytes, so the value need not be text.
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  if (!secret_service_store_sync(s, nullptr, attrs, SECRET_COLLECTION_DEFAULT, "raw test item", value, nullptr, &error))
    ADD_FAILURE() << "store failed: " << (error ? error->message : "?");
  g_clear_error(&error);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  g_object_unref(s);
}

std::string default_collection() {
  SecretService* s = service();
  if (!s) return {};
  std::string path;
  if (SecretCollection* c = default_collection_object(s)) {
    path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(c));
    g_object_unref(c);
  }
  g_object_unref(s);
  return path;
}

void lock_default_collection() {
  SecretService* s = service();
  if (!s) return;
  if (SecretCollection* c = default_collection_object(s)) {
    GList* objects = g_list_append(nullptr, c);
    GError* error = nullptr;
    // The count must be exactly 1, the one collection passed in.
    if (secret_service_lock_sync(s, objects, nullptr, nullptr, &error) != 1)
      ADD_FAILURE() << "lock failed: " << (error ? error->message : "nothing locked");
    g_clear_error(&error);
    g_list_free(objects);
    g_object_unref(c);
  }
  g_object_unref(s);
}

}  // namespace tarvo::testing::keyring
