/*
 * Decodes command arguments from JSON and dispatches commands. Record helpers read a record given
 * either as an object or as a positional array. Args reads typed values by key from a command's
 * arguments. Every mismatch is worded by describe_mismatch as "invalid …, expected …", and
 * masked_mismatch hides the value for secret fields. invoke finds a command by name in a table and
 * runs its body either on the caller's thread or as a task on the application's blocking pool,
 * turning the result or any exception into a resolve or reject.
 */
#include "lib/bridge.h"

#include <cmath>
#include <exception>
#include <limits>

#include "lib/pool.h"

namespace tarvo::bridge {

// ---- fields of records ----

Result<const json*> field(const json& object, std::string_view key) {
  // The returned pointer points into object and is valid only while object lives.
  auto it = object.find(key);
  if (it == object.end()) return err("missing field `" + std::string(key) + "`");
  return &*it;
}

// A null pointer means the field was absent, as record_fields reports it.
Result<std::string> required_text(const json* value, std::string_view key) {
  if (!value) return err("missing field `" + std::string(key) + "`");
  if (!value->is_string()) return err(Args::describe_mismatch(*value, "a string"));
  return value->get<std::string>();
}

Result<std::string> text_field(const json& object, std::string_view key) {
  TRY(value, field(object, key));
  return required_text(value, key);
}

namespace {

// Args::describe_mismatch, without the value.
std::string masked_mismatch(const json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case json::value_t::boolean: found = "invalid type: boolean `***`"; break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      // Only "u32" is passed with an integer here, so an integer value means out of range,
      // matching describe_mismatch's wording.
      found = std::string(expected == "u32" ? "invalid value" : "invalid type") + ": integer `***`";
      break;
    case json::value_t::number_float: found = "invalid type: floating point `***`"; break;
    case json::value_t::string: found = "invalid type: string \"***\""; break;
    // For null, arrays and objects, describe_mismatch already shows no value.
    default: return Args::describe_mismatch(value, expected);  // null, sequence, map: no value shown
  }
  return found + ", expected " + std::string(expected);
}

}  // namespace

Result<std::string> secret_text_field(const json& object, const char* key) {
  auto it = object.find(key);
  // A missing key or a string goes through text_field so its wording is unchanged; only a
  // non-string value is masked.
  if (it == object.end() || it->is_string()) return text_field(object, key);
  return err(masked_mismatch(*it, "a string"));
}

Result<std::uint32_t> secret_u32_field(const json& object, const char* key) {
  // The key is looked up again only to mask a failure message; a missing key keeps
  // unsigned_field's own error.
  auto value = unsigned_field<std::uint32_t>(object, key, "u32");
  auto it = object.find(key);
  if (value || it == object.end()) return value;
  return err(masked_mismatch(*it, "u32"));
}

// For an object, fields come out one per key in the given order, with nullptr where a key is
// missing. For an array, elements are taken by position and the count must match: 3 elements for 2
// keys gives "invalid length 3, expected NAME with 2 elements".
Result<std::vector<const json*>> record_fields(const json& value, std::string_view record_name,
                                               std::initializer_list<const char*> keys) {
  std::vector<const json*> fields;
  if (value.is_object()) {
    for (const char* key : keys) {
      auto it = value.find(key);
      fields.push_back(it == value.end() ? nullptr : &*it);
    }
  } else if (value.is_array()) {
    if (value.size() != keys.size())
      return err("invalid length " + std::to_string(value.size()) + ", expected " + std::string(record_name) +
                 " with " + std::to_string(keys.size()) + " elements");
    for (const auto& element : value) fields.push_back(&element);
  } else {
    return err(Args::describe_mismatch(value, record_name));
  }
  return fields;
}

// ---- argument kinds ----

std::string Args::describe_mismatch(const json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case json::value_t::null: found = "invalid type: null"; break;
    case json::value_t::boolean:
      found = std::string("invalid type: boolean `") + (value.get<bool>() ? "true" : "false") + "`";
      break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      // An integer where an integer kind is expected is out of range: a
      // wrong value, not a wrong type.
      bool integer_kind = expected == "u8" || expected == "u16" || expected == "u32" || expected == "i32";
      // For example, 300 against "u8" gives "invalid value: integer `300`, expected u8", but
      // against "a string" it gives "invalid type: integer `300`, expected a string".
      found = std::string(integer_kind ? "invalid value" : "invalid type") + ": integer `" + value.dump() + "`";
      break;
    }
    case json::value_t::number_float: found = "invalid type: floating point `" + value.dump() + "`"; break;
    // dump_json prints the value in quotes.
    case json::value_t::string: found = "invalid type: string " + dump_json(value); break;
    case json::value_t::array: found = "invalid type: sequence"; break;
    case json::value_t::object: found = "invalid type: map"; break;
    default: found = "invalid type"; break;
  }
  return found + ", expected " + std::string(expected);
}

const json* Args::find(std::string_view key) const {
  // When the arguments are not an object, every key reads as absent.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Result<const json*> Args::present(std::string_view key) {
  const json* value = find(key);
  if (!value) return err("command " + std::string(command_) + " missing required key " + std::string(key));
  return value;
}

Error Args::invalid(std::string_view key, std::string_view reason) const {
  return err(invalid_args_text(command_, key, reason));
}

template <class Int>
Result<Int> Args::integer(std::string_view key, const json& value, std::string_view kind) {
  using Limits = std::numeric_limits<Int>;
  // Unsigned and signed JSON integers are range-checked separately in 64 bits. For example, -1 as
  // u16 fails the min check. Floats and non-numbers fall through to the mismatch text.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(Limits::max())) return static_cast<Int>(v);
  } else if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= static_cast<std::int64_t>(Limits::min()) && v <= static_cast<std::int64_t>(Limits::max()))
      return static_cast<Int>(v);
  }
  return invalid(key, describe_mismatch(value, kind));
}

Result<std::string> Args::text(std::string_view key) {
  TRY(value, present(key));
  if (!value->is_string()) return invalid(key, describe_mismatch(*value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<bool>> Args::optional_bool(std::string_view key) {
  const json* value = find(key);
  // An explicit null counts the same as a missing key.
  if (!value || value->is_null()) return std::optional<bool>{};
  if (!value->is_boolean()) return invalid(key, describe_mismatch(*value, "a boolean"));
  return std::optional<bool>(value->get<bool>());
}

Result<std::uint16_t> Args::u16(std::string_view key) {
  TRY(value, present(key));
  return integer<std::uint16_t>(key, *value, "u16");
}

Result<std::optional<std::uint16_t>> Args::optional_u16(std::string_view key) {
  const json* value = find(key);
  if (!value || value->is_null()) return std::optional<std::uint16_t>{};
  TRY(port, integer<std::uint16_t>(key, *value, "u16"));
  return std::optional<std::uint16_t>(port);
}

Result<std::uint32_t> Args::u32(std::string_view key) {
  TRY(value, present(key));
  return integer<std::uint32_t>(key, *value, "u32");
}

Result<std::int32_t> Args::i32(std::string_view key) {
  TRY(value, present(key));
  return integer<std::int32_t>(key, *value, "i32");
}

Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key) {
  TRY(value, present(key));
  if (!value->is_array()) return invalid(key, describe_mismatch(*value, "a sequence"));
  std::vector<std::uint8_t> out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    // Each element must fit 0–255; the first one that does not fails the whole array under the
    // array's key.
    TRY(byte, integer<std::uint8_t>(key, item, "u8"));
    out.push_back(byte);
  }
  return out;
}

// ---- dispatch ----

const Command* find_command(std::span<const Command> table, std::string_view name) {
  // Any name shorter than 8 or longer than 20 characters is reported as not found, whatever the
  // table holds.
  if (name.size() < 8 || name.size() > 20) return nullptr;
  for (const auto& command : table)
    if (command.name.size() == name.size() && command.name == name) return &command;
  return nullptr;
}

namespace {

void answer(Resolver& resolver, CommandResult result) {
  if (result) resolver.resolve(std::move(result).value());
  else resolver.reject(result.error());
}

std::string panic_text(std::uint64_t id, const char* message) {
  // A null or empty message drops the message part; otherwise it is JSON-quoted, so id 7 with
  // "boom" gives: task 7 panicked with message "boom".
  if (!message || !*message) return "task " + std::to_string(id) + " panicked";
  return "task " + std::to_string(id) + " panicked with message " + dump_json(json(std::string(message)));
}

}  // namespace

bool invoke(Application& app, std::span<const Command> table, std::string_view name, const json& args,
            Resolver& resolver) {
  const Command* command = find_command(table, name);
  // false only when no command has this name; the resolver is then left untouched for the caller
  // to answer.
  if (!command) return false;

  // A sync command builds its Args and runs its body on the calling thread, and an exception
  // becomes "command NAME failed: …".
  if (command->mode == Mode::sync) {
    try {
      Args a(app, command->name, args);
      answer(resolver, command->body(a));
    } catch (const std::exception& e) {
      resolver.reject("command " + std::string(command->name) + " failed: " + e.what());
    } catch (...) {
      resolver.reject("command " + std::string(command->name) + " failed");
    }
    return true;
  }

  // Asynchronous: everything, including the arguments, happens in the task.
  auto pending = std::make_shared<Resolver>(std::move(resolver));
  // The resolver moves into shared ownership and args is copied so both outlive this call; app is
  // captured by reference and must outlive the task. invoke returns true once the task is queued,
  // before any answer.
  app.pool().spawn([&app, command, args = args, pending](std::uint64_t id) {
    try {
      Args a(app, command->name, args);
      answer(*pending, command->body(a));
    } catch (const std::exception& e) {
      pending->reject(panic_text(id, e.what()));
    } catch (...) {
      pending->reject(panic_text(id, nullptr));
    }
  });
  return true;
}

}  // namespace tarvo::bridge
