/*
 * Keeps the relay's durable files. Each queued upload is one checksummed binary file in the queue
 * folder, named by its 20-digit sequence, and saved.json holds the upstream and the handshakes.
 * Files are written under a .part name and flushed, then put in place, then the folder is synced.
 * A file that fails to parse is renamed aside with a ".bad-" suffix instead of being overwritten.
 * At start, open rebuilds the queue from the folder, and restore_queue moves uploads from an older
 * queue.json into it through the streaming QueueReader.
 */
#include "relay/store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/files.h"
#include "relay/terminal.h"
#include "util/json.h"
#include "util/path_text.h"

namespace tarvo::relay {

namespace fs = std::filesystem;

namespace {

// Reads queue.json straight into uploads (a body is a long array of numbers:
// no document tree is built for it) and checks its shape on the way.
class QueueReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // Uploads completed so far, in file order; parse_queue returns them only after complete() holds.
  std::deque<Upload> uploads;

  // null is accepted only as a member value: content_type becomes absent, and an unknown member is
  // skipped.
  bool null() {
    if (skip_) return true;
    if (at_ == At::value && field_ == Field::content_type) {
      element_.content_type.reset();
      return member_done();
    }
    return at_ == At::value && field_ == Field::other ? member_done() : false;
  }
  // Booleans and signed or float numbers are accepted only as the value of an unknown member.
  bool boolean(bool) { return skip_ || other_scalar(); }
  bool number_integer(number_integer_t) { return skip_ || other_scalar(); }
  bool number_float(number_float_t, const string_t&) { return skip_ || other_scalar(); }
  // Inside a body array each element must be an unsigned byte from 0 to 255; 256 or a negative
  // number stops the parse.
  bool number_unsigned(number_unsigned_t v) {
    if (skip_) return true;
    if (at_ == At::body) {
      if (v > 255) return false;
      element_.body.push_back(static_cast<char>(static_cast<unsigned char>(v)));
      return true;
    }
    return other_scalar();
  }
  // A string is accepted only as a member value; a string inside a body array stops the parse.
  bool string(string_t& s) {
    if (skip_) return true;
    if (at_ != At::value) return false;
    switch (field_) {
      case Field::path:
        element_.path = std::move(s);
        has_path_ = true;
        return member_done();
      case Field::content_type: element_.content_type = std::move(s); return member_done();
      case Field::other: return member_done();
      case Field::body: return false;
    }
    return false;
  }
  bool binary(binary_t&) { return false; }
  // A depth counter skips nested objects, so their contents are never read.
  bool start_object(std::size_t) {
    if (skip_) return ++skip_, true;
    if (at_ == At::list) {
      // Each new element starts empty, with no required member seen.
      element_ = Upload{};
      has_path_ = has_body_ = false;
      seen_.clear();
      at_ = At::element;
      return true;
    }
    // An object under an unknown key is skipped as a whole, with skip_ at depth 1.
    if (at_ == At::value && field_ == Field::other) return skip_ = 1, true;
    return false;
  }
  // Keys count only directly inside an upload element, never at the top or inside body.
  bool key(string_t& k) {
    if (skip_) return true;
    if (at_ != At::element) return false;
    field_ = k == "path"           ? Field::path
             : k == "content_type" ? Field::content_type
             : k == "body"         ? Field::body
                                   : Field::other;
    // A repeated known key stops the parse; an unknown key may appear any number of times.
    if (field_ != Field::other && !seen_.insert(field_).second) return false;  // given twice
    at_ = At::value;
    return true;
  }
  bool end_object() {
    // Leaving the outermost skipped object finishes its member; deeper levels only count down.
    if (skip_) return --skip_ == 0 ? member_done() : true;
    // An element is kept only with both path and body; content_type may be missing.
    if (at_ != At::element || !has_path_ || !has_body_) return false;
    uploads.push_back(std::move(element_));
    at_ = At::list;
    return true;
  }
  bool start_array(std::size_t) {
    if (skip_) return ++skip_, true;
    // The document must be one top-level array of uploads.
    if (at_ == At::top) return at_ = At::list, true;
    // Opening body clears any earlier bytes and marks the member as given.
    if (at_ == At::value && field_ == Field::body) {
      element_.body.clear();
      has_body_ = true;
      return at_ = At::body, true;
    }
    // Arrays under an unknown key are skipped, like objects.
    if (at_ == At::value && field_ == Field::other) return skip_ = 1, true;
    return false;
  }
  bool end_array() {
    if (skip_) return --skip_ == 0 ? member_done() : true;
    if (at_ == At::body) return member_done();
    // Closing the top array marks the document complete.
    if (at_ == At::list) return at_ = At::done, true;
    return false;
  }
  // Any syntax error ends the parse with failure.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool complete() const { return at_ == At::done; }

 private:
  // Where the reader stands: the top, the upload list, an element's keys, a member value, a body's
  // bytes, or finished after the list.
  enum class At { top, list, element, value, body, done };
  enum class Field { path, content_type, body, other };

  bool member_done() {
    at_ = At::element;
    return true;
  }
  bool other_scalar() { return at_ == At::value && field_ == Field::other ? member_done() : false; }

  At at_ = At::top;
  Field field_ = Field::other;
  int skip_ = 0;  // depth inside a member that is not read
  Upload element_;
  bool has_path_ = false, has_body_ = false;
  std::set<Field> seen_;
};

// Tells a missing file apart from one that exists but could not be read.
enum class Loaded { missing, text, failed };

Loaded load(const fs::path& file, std::string& text) {
  std::error_code ec;
  // symlink_status reports a missing file as not existing, leaving ec clear for it.
  auto status = fs::symlink_status(file, ec);  // a missing file is no error
  if (ec) return Loaded::failed;
  if (!fs::exists(status)) return Loaded::missing;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Loaded::failed;
  std::ostringstream all;
  all << in.rdbuf();
  // bad() marks a read error, as opposed to simply reaching the end of the file.
  if (in.bad()) return Loaded::failed;
  text = std::move(all).str();
  return Loaded::text;
}

// Spaces, tabs and line breaks only count as blank, so the empty text is blank too.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Keeps an unreadable file's bytes under another name, so that the next
// write can't destroy what it holds.
void keep_aside(const fs::path& file) {
  // The millisecond stamp gives each kept-aside copy its own name, for example "queue.json.bad-"
  // followed by the current count.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  fs::path aside = file;
  aside += ".bad-" + std::to_string(ms);
  std::error_code ec;
  fs::rename(file, aside, ec);
  // If the rename fails, a copy is tried instead; the original then stays in place.
  if (ec) fs::copy_file(file, aside, fs::copy_options::overwrite_existing, ec);
}

// Writes the byte as its decimal digits with no padding: 7 becomes "7", 255 becomes "255".
void append_byte(std::string& out, unsigned char b) {
  char digits[3];
  auto end = std::to_chars(digits, digits + 3, static_cast<unsigned>(b)).ptr;
  out.append(digits, end);
}

// Writes `text` to `file` (created or truncated) and flushes it to disk;
// on failure the file is removed.
bool write_flushed(const fs::path& file, std::string_view text) {
  // The file is created with mode 0644 (owner read-write, others read).
  auto f = platform::files::create_file(file, 0644);
  if (!f) return false;
  bool ok = f->write_all(text.data(), text.size()).ok() && f->flush().ok();
  f->close();
  // The partly written file is removed, so no half entry is left under this name.
  if (!ok) {
    std::error_code ec;
    fs::remove(file, ec);
  }
  return ok;
}

// Makes the folder's entries (a rename, a new or removed name) durable.
bool sync_folder(fs::path folder) {
  // A file name with no folder part has an empty parent, which means the current folder.
  if (folder.empty()) folder = ".";
  return platform::files::flush_folder(folder).ok();
}

// CRC-32 (IEEE 802.3, as zlib's), continued from `crc`.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The complement before and after lets a previous result be passed back as crc to continue over
  // more bytes.
  crc = ~crc;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Least significant byte first: v = 0x0102 with 2 bytes appends 0x02, then 0x01.
void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must ensure that at + bytes is within in.
std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

// An upload's file: "TQU1", flags (1: a content type is stored), three zero
// bytes, the lengths of path, content type (32 bits each) and body (64 bits),
// little-endian; the three texts; the CRC-32 of everything before it.
constexpr std::string_view kEntryMagic = "TQU1";
// The header is 4 magic bytes, 1 flags byte, 3 zero bytes, 4 + 4 length bytes and 8 body-length
// bytes, 24 in all.
constexpr std::size_t kEntryHead = 24;

// Exactly 20 decimal digits and then the suffix, the form entry_file writes.
bool is_sequence_name(const std::string& name, std::string_view suffix) {
  if (name.size() != 20 + suffix.size() || !name.ends_with(suffix)) return false;
  for (std::size_t i = 0; i < 20; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

// Inverse of parse_entry: the header, then path, content type and body, then the checksum.
std::string entry_bytes(const Upload& upload) {
  std::string out(kEntryMagic);
  out += static_cast<char>(upload.content_type ? 1 : 0);
  out.append(3, '\0');
  // An absent content type is written with length 0, and flags 0 tells it apart from an empty one.
  const std::string empty;
  const std::string& type = upload.content_type ? *upload.content_type : empty;
  put_le(out, upload.path.size(), 4);
  put_le(out, type.size(), 4);
  put_le(out, upload.body.size(), 8);
  out.reserve(out.size() + upload.path.size() + type.size() + upload.body.size() + 4);
  out += upload.path;
  out += type;
  out += upload.body;
  // The CRC covers the header and all three texts.
  put_le(out, crc32(out), 4);
  return out;
}

std::optional<Upload> parse_entry(std::string_view bytes) {
  // A valid entry has at least 28 bytes: 24 of header and 4 of checksum.
  if (bytes.size() < kEntryHead + 4 || !bytes.starts_with(kEntryMagic)) return std::nullopt;
  auto flags = static_cast<unsigned char>(bytes[4]);
  // Flags must be 0 or 1 and the padding bytes zero.
  if (flags > 1 || bytes[5] || bytes[6] || bytes[7]) return std::nullopt;
  std::uint64_t path_len = get_le(bytes, 8, 4), type_len = get_le(bytes, 12, 4), body_len = get_le(bytes, 16, 8);
  // room is the byte count between header and checksum; the size check above keeps this
  // subtraction from underflowing.
  std::uint64_t room = bytes.size() - kEntryHead - 4;
  // Each subtraction runs only after the previous check proved it fits. A 40-byte file has room
  // 12: path 5 and type 2 need a body of exactly 5.
  if (path_len > room || type_len > room - path_len || body_len != room - path_len - type_len) return std::nullopt;
  // An absent content type must have length 0.
  if (!flags && type_len) return std::nullopt;
  std::size_t end = bytes.size() - 4;
  if (crc32(bytes.substr(0, end)) != get_le(bytes, end, 4)) return std::nullopt;
  Upload u;
  u.path = bytes.substr(kEntryHead, path_len);
  if (flags) u.content_type = std::string(bytes.substr(kEntryHead + path_len, type_len));
  u.body = bytes.substr(kEntryHead + path_len + type_len, body_len);
  return u;
}

fs::path UploadStore::entry_file(std::uint64_t sequence) const {
  char name[32];
  // Zero-padding to 20 digits makes names sort in sequence order: 7 becomes
  // "00000000000000000007.up".
  std::snprintf(name, sizeof name, "%020llu.up", static_cast<unsigned long long>(sequence));
  return folder_ / name;
}

// The entry counts as stored only once its name is durable in the folder.
bool UploadStore::put(std::uint64_t sequence, const Upload& upload) const {
  fs::path file = entry_file(sequence);
  fs::path part = file;
  // "<sequence>.up" becomes "<sequence>.part", the name open later removes as unfinished.
  part.replace_extension("part");
  if (!write_flushed(part, entry_bytes(upload))) return false;
  std::error_code ec;
  if (!platform::files::replace(part, file)) {
    fs::remove(part, ec);
    return false;
  }
  // If the folder sync fails, the file is removed and put reports failure.
  if (!sync_folder(folder_)) {
    // Its name may not survive a crash: not queued, the terminal sends again.
    fs::remove(file, ec);
    return false;
  }
  return true;
}

// Only a read failure sets *unreadable; missing and damaged files both give no upload with the
// flag left clear.
std::optional<Upload> UploadStore::get(std::uint64_t sequence, bool* unreadable) const {
  fs::path file = entry_file(sequence);
  std::string bytes;
  switch (load(file, bytes)) {
    case Loaded::missing: return std::nullopt;
    case Loaded::failed:
      if (unreadable) *unreadable = true;
      return std::nullopt;
    case Loaded::text: break;
  }
  auto upload = parse_entry(bytes);
  // A damaged entry is moved aside, so it is not parsed again.
  if (!upload) keep_aside(file);
  return upload;
}

// Errors are ignored; a file that stays is read again at the next start.
void UploadStore::remove(std::uint64_t sequence) const {
  std::error_code ec;
  fs::remove(entry_file(sequence), ec);
  (void)sync_folder(folder_);
}

// Run at start, before any put or remove of this store.
std::deque<std::uint64_t> UploadStore::open() const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  std::vector<std::uint64_t> found;
  // An iteration error ends the scan with the entries found so far.
  for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = path_to_utf8(it->path().filename());
    if (is_sequence_name(name, ".part")) {
      fs::remove(it->path(), ec);  // a write that never finished: never acknowledged
      ec.clear();
    } else if (is_sequence_name(name, ".up")) {
      found.push_back(std::stoull(name.substr(0, 20)));
    }
  }
  // Sequence order is upload order, oldest first.
  std::sort(found.begin(), found.end());
  std::deque<std::uint64_t> queue;
  for (auto sequence : found) {
    // Missing or damaged entries are skipped; damaged ones are kept aside by get.
    auto upload = get(sequence);
    if (!upload) continue;
    // An entry with a target the relay would not forward is kept aside and not queued.
    if (check_target(upload->path) != TargetCheck::ok) {
      keep_aside(entry_file(sequence));
      continue;
    }
    queue.push_back(sequence);
  }
  return queue;
}

// Migrates the older single-file queue.json into the per-upload store, after the entries already
// there.
std::deque<std::uint64_t> restore_queue(const fs::path& fingerprint_dir, const UploadStore& store) {
  std::deque<std::uint64_t> queue = store.open();
  fs::path old_file = fingerprint_dir / "queue.json";
  std::error_code ec;
  fs::path old_part = fingerprint_dir / "queue.part";
  // A leftover queue.part is the unfinished write of an earlier queue.json and is dropped.
  fs::remove(old_part, ec);
  std::string text;
  switch (load(old_file, text)) {
    case Loaded::missing: return queue;
    case Loaded::failed: keep_aside(old_file); return queue;
    case Loaded::text: break;
  }
  std::deque<Upload> old;
  // A blank queue.json holds no uploads; it is still removed below.
  if (!blank(text)) {
    auto parsed = parse_queue(text);
    if (!parsed) {
      keep_aside(old_file);
      return queue;
    }
    old = std::move(*parsed);
  }
  // Old uploads are numbered after the newest stored one: with store entries up to 12, they start
  // at 13.
  std::uint64_t next = queue.empty() ? 1 : queue.back() + 1;
  std::deque<std::uint64_t> moved;
  for (const auto& upload : old) {
    // Uploads with a target the relay would not forward are dropped in the move.
    if (check_target(upload.path) != TargetCheck::ok) continue;
    // On a failed put, the entries already moved are removed, so the next start's move does not
    // queue them twice.
    if (!store.put(next, upload)) {
      // Not all could be stored: the old file stays for the next start.
      for (auto sequence : moved) store.remove(sequence);
      return queue;
    }
    moved.push_back(next++);
  }
  // queue.json is removed only after every old upload was stored.
  fs::remove(old_file, ec);
  (void)sync_folder(fingerprint_dir);
  // Moved uploads follow the existing ones, keeping older store entries first.
  queue.insert(queue.end(), moved.begin(), moved.end());
  return queue;
}

// Writes the document the way parse_saved reads it: an upstream of null or a string, and
// handshakes as an object of strings.
std::string saved_json(const Saved& saved) {
  json handshakes = json::object();
  for (const auto& [sn, text] : saved.handshakes) handshakes[sn] = text;
  json doc = json::object();
  doc["upstream"] = saved.upstream ? json(*saved.upstream) : json(nullptr);
  doc["handshakes"] = std::move(handshakes);
  return dump_json(doc);
}

// The older queue.json format, with each body byte written as a decimal number.
std::string queue_json(const std::deque<Upload>& queue) {
  std::string out = "[";
  bool first = true;
  for (const auto& u : queue) {
    if (!first) out += ',';
    first = false;
    out += "{\"path\":";
    out += dump_json(json(u.path));
    out += ",\"content_type\":";
    out += u.content_type ? dump_json(json(*u.content_type)) : std::string("null");
    out += ",\"body\":[";
    for (std::size_t i = 0; i < u.body.size(); ++i) {
      if (i) out += ',';
      append_byte(out, static_cast<unsigned char>(u.body[i]));
    }
    out += "]}";
  }
  out += ']';
  return out;
}

// Rejects a repeated top-level key, missing or non-object handshakes, any non-string handshake,
// and an upstream that is neither null nor a string; a missing upstream is allowed.
std::optional<Saved> parse_saved(std::string_view text) {
  std::set<std::string> top_keys;
  bool twice = false;
  // Depth 1 is the top object's own keys; nested keys are not checked.
  json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !top_keys.insert(parsed.get<std::string>()).second)
      twice = true;
    return true;
  };
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  json doc = json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (twice || doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto hs = doc.find("handshakes");
  if (hs == doc.end() || !hs->is_object()) return std::nullopt;
  Saved saved;
  for (auto it = hs->begin(); it != hs->end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    saved.handshakes[it.key()] = it.value().get<std::string>();
  }
  auto up = doc.find("upstream");
  if (up != doc.end() && !up->is_null()) {
    if (!up->is_string()) return std::nullopt;
    saved.upstream = up->get<std::string>();
  }
  return saved;
}

std::optional<std::deque<Upload>> parse_queue(std::string_view text) {
  QueueReader reader;
  // Strict parsing rejects trailing text after the array.
  bool ok = json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
  if (!ok || !reader.complete()) return std::nullopt;
  return std::move(reader.uploads);
}

// The target is only changed by replacing it with a fully flushed part file.
bool write_file_atomically(const fs::path& target, std::string_view text) {
  fs::path part = target;
  part.replace_extension("part");
  if (!write_flushed(part, text)) return false;
  // If the replace fails, false is returned without a folder sync.
  if (!platform::files::replace(part, target)) return false;
  (void)sync_folder(target.parent_path());
  return true;
}

// The result is ignored, so a failed write leaves the previous saved.json in place.
void write_saved_json(const fs::path& file, const Saved& saved) {
  (void)write_file_atomically(file, saved_json(saved));
}

namespace {

// Reads and parses one store file: missing or blank gives the empty value;
// unreadable or unparsable is kept aside first, then gives the empty value.
template <class T>
T restore_file(const fs::path& file, std::optional<T> (*parse)(std::string_view)) {
  // Shared by the store files read at start; the empty value is T's default, such as a Saved with
  // no upstream.
  std::string text;
  switch (load(file, text)) {
    case Loaded::missing: return {};
    case Loaded::failed: keep_aside(file); return {};
    case Loaded::text: break;
  }
  if (blank(text)) return {};
  auto parsed = parse(text);
  if (!parsed) {
    keep_aside(file);
    return {};
  }
  return std::move(*parsed);
}

}  // namespace

// A missing, blank, unreadable or unparsable saved.json restores no upstream and no handshakes.
Saved restore_saved(const fs::path& file) { return restore_file(file, parse_saved); }

}  // namespace tarvo::relay
