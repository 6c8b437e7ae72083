#include "util/json.h"

#include <optional>
#include <unordered_set>
#include <utility>

namespace tarvo {
namespace {

// Builds the document from the parser's events, one value at a time, and
// stops at the first fault. Each open object keeps a hash set of its keys,
// and members are appended without the ordered object's own lookup, which
// is linear in the keys already there.
class CheckedBuilder {
 public:
  CheckedBuilder(const JsonBounds& bounds, JsonParse& out) : bounds_(bounds), out_(out) {}

  bool null() { return place(json(nullptr)) != nullptr; }
  bool boolean(bool v) { return place(json(v)) != nullptr; }
  bool number_integer(json::number_integer_t v) { return place(json(v)) != nullptr; }
  bool number_unsigned(json::number_unsigned_t v) { return place(json(v)) != nullptr; }
  bool number_float(json::number_float_t v, const json::string_t&) { return place(json(v)) != nullptr; }
  bool string(json::string_t& v) { return place(json(std::move(v))) != nullptr; }
  bool binary(json::binary_t& v) { return place(json::binary(v)) != nullptr; }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    Frame& frame = frames_.back();
    bool known = frame.keys.contains(k);
    frame.key = std::move(k);
    if (known) return fail(JsonFault::repeated_key);
    if (frame.keys.size() >= bounds_.keys) return fail(JsonFault::too_many_keys);
    frame.keys.insert(frame.key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    out_.fault = JsonFault::malformed;
    return false;
  }

 private:
  struct Frame {
    json* container;
    bool object;
    std::unordered_set<std::string> keys;  // objects only
    std::string key;                       // the key whose value comes next
  };

  // Puts `value` where the document is at; returns where it landed.
  json* place(json value) {
    if (frames_.empty()) {
      out_.value = std::move(value);
      return &out_.value;
    }
    Frame& frame = frames_.back();
    if (frame.object) {
      auto& members = frame.container->get_ref<json::object_t&>();
      members.emplace_back(frame.key, std::move(value));
      return &members.back().second;
    }
    auto& elements = frame.container->get_ref<json::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
  }

  // The parent's members don't move while a child is open: nothing is added
  // to the parent until the child closes.
  bool open(bool object) {
    if (frames_.size() >= bounds_.depth) return fail(JsonFault::too_deep);
    json* container = place(object ? json::object() : json::array());
    frames_.push_back(Frame{container, object, {}, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  bool fail(JsonFault fault) {
    out_.fault = fault;
    for (const auto& frame : frames_)
      if (frame.object) out_.path.push_back(frame.key);
    return false;
  }

  const JsonBounds& bounds_;
  JsonParse& out_;
  std::vector<Frame> frames_;
};

// Finds the top-level "cmd" text of a call's message without building
// anything, stopping as soon as it is read.
class NameScan {
 public:
  std::optional<std::string> name;

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(json::number_integer_t) { return scalar(); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(); }
  bool binary(json::binary_t&) { return scalar(); }
  bool string(json::string_t& v) {
    if (!at_name()) return true;
    name = std::move(v);
    return false;
  }

  bool start_object(std::size_t) { return enter(); }
  // A message that is an array has no name.
  bool start_array(std::size_t) { return depth_ > 0 && enter(); }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool key(json::string_t& k) {
    if (depth_ == 1) name_next_ = k == "cmd";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  bool at_name() const { return depth_ == 1 && name_next_; }
  // A name that is not a text ends the scan without one.
  bool scalar() const { return !at_name(); }
  bool enter() {
    if (at_name()) return false;
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool name_next_ = false;
};

std::optional<std::string> call_name(std::string_view text) {
  NameScan scan;
  json::sax_parse(text.begin(), text.end(), &scan);
  return std::move(scan.name);
}

constexpr const char* kMalformed = "malformed command call";

}  // namespace

JsonParse parse_json_checked(std::string_view text, const JsonBounds& bounds) {
  JsonParse out;
  CheckedBuilder builder(bounds, out);
  json::sax_parse(text.begin(), text.end(), &builder);
  if (out.fault == JsonFault::malformed) {
    out.value = json(json::value_t::discarded);
    out.path.clear();
  }
  return out;
}

Result<CommandCall> read_command_call(std::string_view text, const CallLimits& limits) {
  if (text.size() > limits.bytes) {
    auto name = call_name(text);
    if (!name) return err(kMalformed);
    return err(invalid_args_text(*name, "args", "the call takes more than " + std::to_string(limits.bytes) + " bytes"));
  }

  // The message's own object is one level above the arguments.
  const std::size_t depth = limits.depth < std::numeric_limits<std::size_t>::max() ? limits.depth + 1 : limits.depth;
  JsonParse parsed = parse_json_checked(text, {depth, limits.keys});
  if (parsed.fault == JsonFault::malformed || !parsed.value.is_object()) return err(kMalformed);
  std::optional<std::string> name;
  auto cmd = parsed.value.find("cmd");
  if (cmd != parsed.value.end() && cmd->is_string()) name = cmd->get<std::string>();

  if (parsed.fault == JsonFault::none) {
    if (!name) return err(kMalformed);
    auto args = parsed.value.find("args");
    return CommandCall{std::move(*name), args == parsed.value.end() ? json::object() : std::move(*args)};
  }

  // The parse stopped at the fault, maybe before the name.
  if (!name) name = call_name(text);
  if (!name) return err(kMalformed);
  std::string reason;
  switch (parsed.fault) {
    case JsonFault::repeated_key: reason = "duplicate field `" + parsed.path.back() + "`"; break;
    case JsonFault::too_many_keys: reason = "more than " + std::to_string(limits.keys) + " keys in one object"; break;
    case JsonFault::too_deep: reason = "nested more than " + std::to_string(limits.depth) + " levels deep"; break;
    default: break;
  }
  return err(call_fault_text(*name, parsed.path, reason));
}

}  // namespace tarvo
