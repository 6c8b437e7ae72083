// The command bridge: the only road from the page to native code. A call is a
// command name, one JSON object of named arguments and a one-shot resolver.
// Synchronous commands run inside the call on the window thread; asynchronous
// ones answer later from the blocking pool. Every call is answered once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/application.h"
#include "util/json.h"
#include "util/resolver.h"
#include "util/result.h"

namespace tarvo {

struct Host;
struct RelayState;
struct BoxesState;

namespace bridge {

// Takes a call's arguments one by one, in the command's order, converting each
// to its kind. The first failure is the call's answer, with the bridge's text.
class Args {
 public:
  Args(Application& app, std::string_view command, const json& args) : app_(app), command_(command), args_(args) {}

  Application& app() { return app_; }
  std::string_view command() const { return command_; }

  Result<std::string> text(std::string_view key);
  Result<std::optional<bool>> optional_bool(std::string_view key);
  Result<std::uint16_t> u16(std::string_view key);
  Result<std::optional<std::uint16_t>> optional_u16(std::string_view key);
  Result<std::uint32_t> u32(std::string_view key);
  Result<std::int32_t> i32(std::string_view key);
  Result<std::vector<std::uint8_t>> bytes(std::string_view key);

  // A record: `parse` turns the JSON value into R or gives the reason it
  // can't (which lands in the invalid-arguments text).
  template <class R>
  Result<R> record(std::string_view key, Result<R> (*parse)(const json&)) {
    TRY(value, present(key));
    auto parsed = parse(*value);
    if (!parsed) return invalid(key, parsed.error());
    return parsed;
  }
  // A record where absent or null means none.
  template <class R>
  Result<std::optional<R>> optional_record(std::string_view key, Result<R> (*parse)(const json&)) {
    const json* value = find(key);
    if (!value || value->is_null()) return std::optional<R>{};
    auto parsed = parse(*value);
    if (!parsed) return invalid(key, parsed.error());
    return std::optional<R>(std::move(parsed).value());
  }
  template <class R>
  Result<std::vector<R>> records(std::string_view key, Result<R> (*parse)(const json&)) {
    TRY(value, present(key));
    if (!value->is_array()) return invalid(key, describe_mismatch(*value, "a sequence"));
    std::vector<R> out;
    for (const auto& item : *value) {
      auto parsed = parse(item);
      if (!parsed) return invalid(key, parsed.error());
      out.push_back(std::move(parsed).value());
    }
    return out;
  }

  // State parameters. Defined with the command table, which knows the
  // modules' states.
  Host& host();
  RelayState& relay();
  BoxesState& boxes();

  // "invalid type: floating point `500.5`, expected u32" and the like.
  static std::string describe_mismatch(const json& value, std::string_view expected);

 private:
  const json* find(std::string_view key) const;
  Result<const json*> present(std::string_view key);
  Error invalid(std::string_view key, std::string_view reason) const;
  template <class Int>
  Result<Int> integer(std::string_view key, const json& value, std::string_view kind);

  Application& app_;
  std::string_view command_;
  const json& args_;
};

// Readers of the fields of records inside arguments, with the reader's texts.

// The field `key` of an object; "missing field `key`" when it is absent.
Result<const json*> field(const json& object, std::string_view key);
// `value` as text; nullptr means the field `key` is absent.
Result<std::string> required_text(const json* value, std::string_view key);
// The field `key`, which must be text.
Result<std::string> text_field(const json& object, std::string_view key);

// A password field (a C3 panel's communication password, a terminal's COMM
// key) as text or as an unsigned 32-bit number. A value of the wrong kind is
// refused with the reader's usual text, the value itself written "***": the
// error answers end up in the page's messages and reports.
Result<std::string> secret_text_field(const json& object, const char* key);
Result<std::uint32_t> secret_u32_field(const json& object, const char* key);

// The field `key` as an unsigned integer that fits `Int`; `kind` names it in
// the error ("u8", "u16", "u32").
template <class Int>
Result<Int> unsigned_field(const json& object, std::string_view key, std::string_view kind) {
  TRY(value, field(object, key));
  using Limits = std::numeric_limits<Int>;
  if (value->is_number_unsigned()) {
    auto v = value->template get<std::uint64_t>();
    if (v <= Limits::max()) return static_cast<Int>(v);
  } else if (value->is_number_integer()) {
    auto v = value->template get<std::int64_t>();
    if (v >= 0 && static_cast<std::uint64_t>(v) <= Limits::max()) return static_cast<Int>(v);
  }
  return err(Args::describe_mismatch(*value, kind));
}

// The fields `keys` of a record given as an object (absent ones nullptr,
// other keys ignored) or as an array of exactly that many values in that
// order; anything else fails with the reader's text for `record_name`
// ("struct Labels").
Result<std::vector<const json*>> record_fields(const json& value, std::string_view record_name,
                                               std::initializer_list<const char*> keys);

// One variant of a record tagged by its "kind" key.
template <class R>
struct Variant {
  const char* name;
  Result<R> (*parse)(const json&);
};

// Parses a record tagged by "kind" into the matching variant, with the
// reader's texts for a non-object, a missing or non-text tag and an unknown
// variant ("unknown variant `x`, expected one of `a`, `b`").
template <class R>
Result<R> parse_tagged(const json& value, std::string_view record_name, std::span<const Variant<R>> variants) {
  if (!value.is_object())
    return err(Args::describe_mismatch(value, "internally tagged enum " + std::string(record_name)));
  auto tag = value.find("kind");
  if (tag == value.end()) return err("missing field `kind`");
  if (!tag->is_string()) return err(Args::describe_mismatch(*tag, "variant identifier"));
  const auto& name = tag->template get_ref<const std::string&>();
  std::string expected;
  for (const auto& variant : variants) {
    if (name == variant.name) return variant.parse(value);
    expected += std::string(expected.empty() ? "" : ", ") + "`" + variant.name + "`";
  }
  return err("unknown variant `" + name + "`, expected one of " + expected);
}

using CommandResult = Result<json>;
using Body = CommandResult (*)(Args&);

enum class Mode { sync, async };

struct Command {
  std::string_view name;
  Mode mode;
  Body body;
};

// The program's command table (defined by the composition root, app/).
std::span<const Command> commands();

// Finds `name` in `table`: names are 8 to 20 bytes; nothing is allocated.
const Command* find_command(std::span<const Command> table, std::string_view name);

// Runs one call against `table`. Returns false (and leaves `resolver` alone)
// when the name is not in the table; the shell then answers "Command {name}
// not found". Otherwise the resolver is consumed: answered inside the call
// for synchronous commands, later from the blocking pool for the others.
bool invoke(Application& app, std::span<const Command> table, std::string_view name, const json& args,
            Resolver& resolver);

}  // namespace bridge
}  // namespace tarvo
