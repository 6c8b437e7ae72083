// secret_get / secret_set / secret_delete through the bridge: against the real
// Secret Service of a private keyring (run under tests/support/with-keyring.sh),
// and over an in-memory store for the bridge's own checks and for failures the
// real service can't be made to give.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/secret_service_store.h"
#include "secrets/keyring.h"
#include "support/fakes.h"

namespace tarvo::testing {

static bool operator==(const Answer& a, const Answer& b) { return a.ok == b.ok && a.value == b.value; }
static void PrintTo(const Answer& a, std::ostream* os) {
  *os << (a.ok ? "resolved " : "rejected ") << dump_json(a.value);
}

namespace {

// The test application's services, with this secret store.
Services over(platform::SecretStore& store) {
  Services services;
  services.secrets = &store;
  return services;
}

Answer resolved(json value) { return Answer{true, std::move(value)}; }
Answer rejected(std::string text) { return Answer{false, json(std::move(text))}; }

constexpr const char* kService = "app.tarvo.desk.test";  // TestApp's identifier
const std::string kValueTooLong = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
const std::string kKeyTooLong = "Attribute 'username' is longer than platform limit of 513 chars";

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Answer call(TestApp& app, std::string_view name, const json& args) {
  auto answer = app.call(name, args);
  if (!answer) {
    ADD_FAILURE() << name << " was not handled";
    return {};
  }
  return *answer;
}

// Over the session's Secret Service. Tests share one keyring per run, so each
// uses keys of its own.
class SecretServiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keyring::is_private())
      GTEST_FAIL() << "run through tests/support/with-keyring.sh: these tests write to the session's keyring";
  }

  Answer get(const std::string& key) { return call(app_, "secret_get", {{"key", key}}); }
  Answer set(const std::string& key, const std::string& value) {
    return call(app_, "secret_set", {{"key", key}, {"value", value}});
  }
  Answer remove(const std::string& key) { return call(app_, "secret_delete", {{"key", key}}); }

  platform::SecretServiceStore store_;
  TestApp app_{over(store_)};
};

TEST_F(SecretServiceCommands, SetGetOverwriteDelete) {
  EXPECT_EQ(get("api-token"), resolved(nullptr));
  EXPECT_EQ(set("api-token", "first"), resolved(nullptr));
  EXPECT_EQ(get("api-token"), resolved("first"));
  EXPECT_EQ(set("api-token", "second"), resolved(nullptr));
  EXPECT_EQ(get("api-token"), resolved("second"));
  EXPECT_EQ(remove("api-token"), resolved(nullptr));
  EXPECT_EQ(get("api-token"), resolved(nullptr));
  EXPECT_EQ(remove("api-token"), resolved(nullptr));
}

TEST_F(SecretServiceCommands, DeleteOfAKeyNeverSetAnswersNull) {
  EXPECT_EQ(remove("never-set"), resolved(nullptr));
  EXPECT_EQ(get("never-set"), resolved(nullptr));
}

TEST_F(SecretServiceCommands, EachKeyIsItsOwnEntry) {
  ASSERT_EQ(set("offline-key", "key material"), resolved(nullptr));
  ASSERT_EQ(set("offline-key-2", "other"), resolved(nullptr));
  ASSERT_EQ(set("gym-pc-tunnel-token", "tunnel"), resolved(nullptr));
  EXPECT_EQ(remove("offline-key-2"), resolved(nullptr));
  EXPECT_EQ(get("offline-key"), resolved("key material"));
  EXPECT_EQ(get("gym-pc-tunnel-token"), resolved("tunnel"));
  EXPECT_EQ(get("offline-key-2"), resolved(nullptr));
}

TEST_F(SecretServiceCommands, TextsComeBackByteForByte) {
  struct Case {
    std::string key;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"ascii", "eyJhbGciOiJIUzI1NiJ9.e30.sig/+="},
      {"arabic", "مرحبا بكم في النادي"},
      {"emoji", "🏋️‍♀️ 💪🏽 👨‍👩‍👧"},
      {"mixed", "Ünïcödé — 日本語 — עברית — 𝄞"},
      {"controls", "line one\nline two\t\"quoted\" back\\slash\r"},
      {"nul", std::string("before\0after", 12)},
      {"empty", ""},
      {"مفتاح-🔑", "a key that is not ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(set(c.key, c.value), resolved(nullptr));
    EXPECT_EQ(get(c.key), resolved(c.value));
  }
}

// Limits: the key at most 513 UTF-8 bytes, the value at most 1,280 UTF-16
// code units. A refused value leaves the old one in place.
TEST_F(SecretServiceCommands, SizeLimits) {
  struct Case {
    std::string label;
    std::string key;
    std::string value;
    std::optional<std::string> refusal;
  };
  const std::string emoji = "😀";  // outside the BMP: two UTF-16 units
  const std::vector<Case> cases = {
      {"1,280 ASCII units", "v1280", repeat("a", 1280), std::nullopt},
      {"1,281 ASCII units", "v1281", repeat("a", 1281), kValueTooLong},
      {"1,278 units and a pair", "v1278p", repeat("a", 1278) + emoji, std::nullopt},
      {"1,279 units and a pair", "v1279p", repeat("a", 1279) + emoji, kValueTooLong},
      {"1,280 three-byte characters", "v1280e", repeat("€", 1280), std::nullopt},
      {"640 pairs", "v640p", repeat(emoji, 640), std::nullopt},
      {"641 pairs", "v641p", repeat(emoji, 641), kValueTooLong},
      {"513-byte key", repeat("é", 256) + "k", "v", std::nullopt},
      {"514-byte key", repeat("é", 257), "v", kKeyTooLong},
      {"514-byte ASCII key", repeat("k", 514), "v", kKeyTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Answer before = set(c.key, "old");
    Answer answer = set(c.key, c.value);
    if (!c.refusal) {
      EXPECT_EQ(answer, resolved(nullptr));
      EXPECT_EQ(get(c.key), resolved(c.value));
    } else {
      EXPECT_EQ(answer, rejected(*c.refusal));
      // A refused key is refused by every command, the old value stays.
      EXPECT_EQ(get(c.key), before.ok ? resolved("old") : before);
    }
  }
}

// D-Bus strings end at NUL: such a key would read and write a shorter one.
TEST_F(SecretServiceCommands, KeyWithNulIsRefused) {
  ASSERT_EQ(set("short", "kept"), resolved(nullptr));
  const std::string key("short\0er", 8);
  EXPECT_EQ(set(key, "v"), rejected("Attribute account is invalid: cannot contain a NUL character"));
  EXPECT_EQ(remove(key), rejected("Attribute account is invalid: cannot contain a NUL character"));
  EXPECT_EQ(get("short"), resolved("kept"));
}

// What another client sees: one item per entry in the default collection,
// found by the service and account attributes, labelled key.identifier.
TEST_F(SecretServiceCommands, EntryIsOneLabelledItemInTheDefaultCollection) {
  ASSERT_EQ(set("api-token-item", "one"), resolved(nullptr));
  ASSERT_EQ(set("api-token-item", "two"), resolved(nullptr));
  auto items = keyring::find(kService, "api-token-item");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "api-token-item.app.tarvo.desk.test");
  EXPECT_EQ(items[0].secret, "two");
  EXPECT_EQ(items[0].collection, keyring::default_collection());

  // The same key under another application identifier is another entry.
  keyring::store_raw("app.tarvo.desk", "api-token-item", "production token");
  EXPECT_EQ(get("api-token-item"), resolved("two"));
  EXPECT_EQ(remove("api-token-item"), resolved(nullptr));
  EXPECT_TRUE(keyring::find(kService, "api-token-item").empty());
  EXPECT_EQ(keyring::find("app.tarvo.desk", "api-token-item").size(), 1u);
}

// Items written by another client with only the two attributes are ours too:
// read, and removed by a delete.
TEST_F(SecretServiceCommands, ItemsOfOtherClientsAreReadAndDeleted) {
  keyring::store_raw(kService, "foreign", "written elsewhere");
  EXPECT_EQ(get("foreign"), resolved("written elsewhere"));
  EXPECT_EQ(remove("foreign"), resolved(nullptr));
  EXPECT_TRUE(keyring::find(kService, "foreign").empty());
  EXPECT_EQ(get("foreign"), resolved(nullptr));
}

TEST_F(SecretServiceCommands, StoredBytesMustBeUtf8) {
  struct Case {
    std::string label;
    std::string bytes;
    bool text;
  };
  const std::vector<Case> cases = {
      {"lone continuation byte", "ab\x80", false},
      {"invalid lead byte", "\xff\xfe", false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong three-byte form", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut sequence", "ok\xe2\x82", false},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
      {"U+FFFF and U+D7FF", "\xef\xbf\xbf\xed\x9f\xbf", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string key = "raw-" + std::to_string(n++);
    keyring::store_raw(kService, key, c.bytes);
    EXPECT_EQ(get(key), c.text ? resolved(c.bytes) : rejected("Data is not UTF-8 encoded"));
  }
}

// Over a store that fails every call: an answer other than the expected
// text means the store was reached.
TEST(SecretCommandArguments, AreCheckedBeforeTheStore) {
  TestApp app;
  app.secrets.failure = "the store was reached";
  struct Case {
    std::string command;
    json args;
    std::string text;
    bool whole;  // false: the text is the answer's beginning (the reason follows)
  };
  const std::vector<Case> cases = {
      {"secret_set", {{"key", "k"}}, "command secret_set missing required key value", true},
      {"secret_set", {{"value", "v"}}, "command secret_set missing required key key", true},
      {"secret_get", json::object(), "command secret_get missing required key key", true},
      {"secret_delete", json::object(), "command secret_delete missing required key key", true},
      {"secret_get", {{"key", 5}}, "invalid args `key` for command `secret_get`: ", false},
      {"secret_set", {{"key", 5}}, "invalid args `key` for command `secret_set`: ", false},
      {"secret_set", {{"key", "k"}, {"value", nullptr}}, "invalid args `value` for command `secret_set`: ", false},
      {"secret_delete", {{"key", json::array({"k"})}}, "invalid args `key` for command `secret_delete`: ", false},
      {"secret_set", {{"key", "k"}, {"value", repeat("a", 1281)}}, kValueTooLong, true},
      {"secret_set", {{"key", repeat("k", 514)}, {"value", repeat("a", 1281)}}, kKeyTooLong, true},
      {"secret_get", {{"key", repeat("k", 514)}}, kKeyTooLong, true},
      {"secret_delete", {{"key", repeat("k", 514)}}, kKeyTooLong, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + dump_json(c.args).substr(0, 80));
    Answer answer = call(app, c.command, c.args);
    ASSERT_FALSE(answer.ok);
    ASSERT_TRUE(answer.value.is_string());
    const auto text = answer.value.get<std::string>();
    if (c.whole) EXPECT_EQ(text, c.text);
    else EXPECT_EQ(text.substr(0, c.text.size()), c.text) << text;
  }
}

TEST(SecretCommandFailures, ReachThePageUnchanged) {
  const std::string failure = "Platform secure storage failure: Message recipient disconnected from message bus";
  TestApp app;
  app.secrets.failure = failure;
  EXPECT_EQ(call(app, "secret_get", {{"key", "api-token"}}), rejected(failure));
  EXPECT_EQ(call(app, "secret_set", {{"key", "api-token"}, {"value", "v"}}), rejected(failure));
  EXPECT_EQ(call(app, "secret_delete", {{"key", "api-token"}}), rejected(failure));
}

}  // namespace
}  // namespace tarvo::testing
