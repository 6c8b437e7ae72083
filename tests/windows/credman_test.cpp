/*
 * Tests CredentialManagerStore against the live Windows Credential Manager. Each entry is stored
 * as a generic credential whose target is key.service, with the value kept as a UTF-16 blob. The
 * tests cover missing entries, overwrite and delete, length limits, bad stored data and invalid
 * target names. TearDown removes the four keys the tests use, so an interrupted earlier run does
 * not change results.
 */
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/credential_store.h"

namespace tarvo::platform {
namespace {

constexpr const char* kService = "app.tarvo.credman-test";

// The target name is key + "." + kService. For example, "offline-key" becomes
// "offline-key.app.tarvo.credman-test", which the raw CredReadW test reads directly.
SecretEntry entry_for(const std::string& key) { return SecretEntry{kService, key, key + "." + kService}; }

class CredentialManagerStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Removal results are ignored because most tests leave some of these keys absent.
    for (const char* key : {"api-token", "offline-key", "long", "raw"}) (void)store.remove(entry_for(key));
  }
  CredentialManagerStore store;
};

TEST_F(CredentialManagerStoreTest, SetGetOverwriteDelete) {
  auto entry = entry_for("api-token");
  // A missing entry is a successful result holding an empty optional, not an error.
  auto missing = store.get(entry);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(store.set(entry, "first"));
  EXPECT_EQ(store.get(entry)->value_or(""), "first");
  ASSERT_TRUE(store.set(entry, "second"));
  EXPECT_EQ(store.get(entry)->value_or(""), "second");

  ASSERT_TRUE(store.remove(entry));
  EXPECT_FALSE(store.get(entry)->has_value());
  // Deleting what is not there is success.
  auto again = store.remove(entry);
  EXPECT_TRUE(again) << again.error();
}

TEST_F(CredentialManagerStoreTest, TextsRoundTrip) {
  // Arabic, an emoji beyond the BMP, a zero inside, and the largest text the
  // blob holds (1,280 UTF-16 code units).
  const std::string cases[] = {
      "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85",
      "key \xf0\x9f\x94\x91 end",
      std::string("a\0b", 3),
      std::string(1280, 'x'),
      "",
  };
  auto entry = entry_for("offline-key");
  for (const auto& text : cases) {
    ASSERT_TRUE(store.set(entry, text));
    auto got = store.get(entry);
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(**got, text);
  }
}

TEST_F(CredentialManagerStoreTest, StoresUtf16UnderTheTargetName) {
  auto entry = entry_for("offline-key");
  // Five UTF-8 bytes become three UTF-16 code units, so the blob is 6 bytes with no terminator.
  ASSERT_TRUE(store.set(entry, "\xc3\xa9t\xc3\xa9"));
  CREDENTIALW* raw = nullptr;
  ASSERT_TRUE(::CredReadW(L"offline-key.app.tarvo.credman-test", CRED_TYPE_GENERIC, 0, &raw));
  std::wstring blob(reinterpret_cast<wchar_t*>(raw->CredentialBlob), raw->CredentialBlobSize / 2);
  EXPECT_EQ(blob, L"\u00e9t\u00e9");
  EXPECT_EQ(raw->CredentialBlobSize, 6u);
  // The credential's UserName holds the entry's key.
  EXPECT_EQ(std::wstring(raw->UserName), L"offline-key");
  ::CredFree(raw);
}

TEST_F(CredentialManagerStoreTest, TooLongSecretIsRefusedAndTheOldValueStays) {
  auto entry = entry_for("long");
  ASSERT_TRUE(store.set(entry, "old"));
  // 1,281 code units are 2,562 bytes, one unit over the limit.
  auto refused = store.set(entry, std::string(1281, 'x'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  // The refused set must not have removed or changed the stored value.
  EXPECT_EQ(store.get(entry)->value_or(""), "old");
}

TEST_F(CredentialManagerStoreTest, BlobThatIsNotUtf16IsReported) {
  auto entry = entry_for("raw");
  std::wstring target = L"raw.app.tarvo.credman-test";
  // 0xD800 is a high surrogate with nothing after it, so the blob cannot be converted to UTF-8.
  wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800)};
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = target.data();
  c.CredentialBlobSize = sizeof lone;
  c.CredentialBlob = reinterpret_cast<BYTE*>(lone);
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // Writes the blob directly, without going through the store, which could not produce this value.
  ASSERT_TRUE(::CredWriteW(&c, 0));
  auto got = store.get(entry);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Data is not UTF-8 encoded");
}

// Each invalid target is refused with the same text by get and set, before Credential Manager is
// called.
TEST_F(CredentialManagerStoreTest, UnusableEntriesAreRefusedBeforeTheStore) {
  struct Case {
    SecretEntry entry;
    std::string error;
  } cases[] = {
      {{kService, "", ""}, "Attribute target is invalid: cannot be empty"},
      {{kService, "a", std::string("a\0.x", 4)}, "Attribute target is invalid: cannot contain a NUL character"},
      {{kService, "\xff", "\xff.x"}, "Attribute target is invalid: not UTF-8 encoded"},
  };
  for (const auto& c : cases) {
    auto got = store.get(c.entry);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
    auto set = store.set(c.entry, "v");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), c.error);
  }
}

}  // namespace
}  // namespace tarvo::platform
