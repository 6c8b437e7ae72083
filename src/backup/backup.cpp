/*
 * Runs the page's backup commands. Each command reads its arguments from the bridge, finds the
 * root under the Documents folder, and passes folder and name through `safe_backup_name` before
 * any file is touched. Private UTF-8 decode and encode helpers let name cleaning, error quoting
 * and the UTF-16 conversion work one code point at a time. Writes go to a ".part" file that then
 * replaces the target.
 */
#include "backup/backup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "host/php.h"
#include "http/client.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace tarvo::backup {

namespace fs = std::filesystem;

namespace {

// UTF-8 to code points; the bridge hands valid UTF-8, a stray byte stands for itself.
std::u32string decode(std::string_view s) {
  std::u32string out;
  // Example: the bytes C3 A9 give len 2 and cp = (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) = 0xE9.
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A byte that starts no sequence, or a sequence cut off by the end, is kept as a code point of
    // its own value; a lone 0xFF becomes U+00FF.
    if (len == 0 || i + len > s.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// The inverse of `decode`: U+00E9 becomes C3 A9.
std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// C0 controls, DEL and C1 controls.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The white space that the name trimming removes, including non-breaking and ideographic spaces.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The argument as the error shows it: in double quotes, with \" \\ \n \r \t
// \0 and \u{hex} for other control characters.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Decoded first so multi-byte characters are copied whole and only controls are escaped.
  for (char32_t c : decode(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_control(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += encode(std::u32string(1, c));
        }
    }
  }
  return out + "\"";
}

bool reserved_device_name(const std::string& name) {
  // Only the part before the first dot counts, with trailing spaces dropped and case ignored:
  // "com1 .txt" gives "COM1", which is refused, while "COM0" is not.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

std::string errno_text(const fs::path& path) {
  // Reads `errno` when called, so it must follow the failing operation directly.
  return path_to_utf8(path) + ": " + std::error_code(errno, std::generic_category()).message();
}

// A path's text as the page gets it (invalid UTF-8 replaced).
std::string display(const fs::path& path) { return utf8_lossy(path_to_utf8(path)); }

Result<fs::path> root_folder() {
  TRY(documents, platform::documents_dir());
  return documents / "Tarvo Backups";
}

Result<void> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err(path_to_utf8(folder) + ": " + ec.message());
  return {};
}

}  // namespace

Result<std::string> safe_backup_name(std::string_view text) {
  std::u32string s = decode(text);
  // Replaced one code point at a time, so a multi-byte character is never split.
  for (char32_t& c : s) {
    if (is_control(c) || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
        c == '?' || c == '*')
      c = '_';
  }
  auto first = std::find_if_not(s.begin(), s.end(), is_space);
  auto last = std::find_if_not(s.rbegin(), s.rend(), is_space).base();
  // A name of white space only becomes empty.
  s = first < last ? std::u32string(first, last) : std::u32string();
  auto dot_first = s.find_first_not_of(U'.');
  auto dot_last = s.find_last_not_of(U'.');
  // Dots go from both ends: "..a.b.." becomes "a.b", and ".." becomes empty and is refused, so no
  // name can climb out of its folder.
  s = dot_first == std::u32string::npos ? std::u32string() : s.substr(dot_first, dot_last - dot_first + 1);
  std::string name = encode(s);
  // "  CON.txt " trims to "CON.txt" and is refused; the error quotes the original text, not the
  // cleaned one.
  if (name.empty() || reserved_device_name(name)) return err("invalid name: " + quoted(text));
  return name;
}

std::string utf16le_with_bom(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  auto unit = [&](char16_t u) {
    // Little-endian: the low byte first.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t cp : decode(utf8)) {
    // Above the BMP a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(static_cast<char16_t>(0xD800 + (cp >> 10)));
      unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(cp));
    }
  }
  return out;
}

Result<fs::path> backup_folder(const fs::path& root, std::string_view folder) {
  TRY(safe, safe_backup_name(folder));
  return root / path_from_utf8(safe);
}

Result<std::string> write_file(const fs::path& root, std::string_view folder, std::string_view name,
                               std::string_view contents, bool utf16) {
  // The folder is checked and created before the name is checked, so a refused name can still
  // leave a new, empty folder.
  TRY(dir, backup_folder(root, folder));
  TRY_VOID(create_folder(dir));
  TRY(safe, safe_backup_name(name));
  const std::string bytes = utf16 ? utf16le_with_bom(contents) : std::string(contents);
  const fs::path target = dir / path_from_utf8(safe);
  const fs::path part = dir / path_from_utf8(safe + ".part");
  {
    // Truncates any ".part" left from an earlier failed write.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return err(errno_text(part));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before checking, so a failed final flush also counts as a failed write.
    out.close();
    if (out.fail()) return err(path_to_utf8(part) + ": the file could not be written");
  }
  // Only a complete ".part" replaces the target; on failure the old file stays.
  if (auto moved = platform::files::replace(part, target); !moved)
    return err(path_to_utf8(target) + ": " + moved.error());
  return display(target);
}

Result<std::optional<std::string>> read_file(const fs::path& root, std::string_view folder, std::string_view name) {
  TRY(dir, backup_folder(root, folder));
  TRY(safe, safe_backup_name(name));
  const fs::path file = dir / path_from_utf8(safe);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // A missing file is no error: the page gets null.
    if (errno == ENOENT) return std::optional<std::string>();
    return err(errno_text(file));
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return err(path_to_utf8(file) + ": the file could not be read");
  // A file that is not valid UTF-8 is refused rather than handed to the page.
  if (!http::is_utf8(text)) return err(path_to_utf8(file) + ": stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

Result<std::vector<std::string>> list_files(const fs::path& root, std::string_view folder) {
  TRY(dir, backup_folder(root, folder));
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // A folder that does not exist or can't be opened lists as empty.
  if (ec) return names;
  for (; it != end; it.increment(ec)) {
    // An error part-way keeps the names found so far.
    if (ec) break;
    std::error_code type_ec;
    // Subfolders are skipped; a leftover ".part" file is a regular file and is listed.
    if (!it->is_regular_file(type_ec) || type_ec) continue;  // follows links
    names.push_back(display(it->path().filename()));
  }
  return names;
}

Result<void> delete_file(const fs::path& root, std::string_view folder, std::string_view name) {
  TRY(dir, backup_folder(root, folder));
  TRY(safe, safe_backup_name(name));
  const fs::path file = dir / path_from_utf8(safe);
  std::error_code ec;
  fs::remove(file, ec);
  // Deleting a file that isn't there succeeds.
  if (ec && ec != std::errc::no_such_file_or_directory) return err(path_to_utf8(file) + ": " + ec.message());
  return {};
}

Result<void> reveal_folder(const fs::path& root, std::string_view folder) {
  TRY(dir, backup_folder(root, folder));
  // Created first so the file manager always has a folder to open.
  TRY_VOID(create_folder(dir));
  return platform::open_folder(dir);
}

bridge::CommandResult backup_write(bridge::Args& args) {
  TRY(folder, args.text("folder"));
  TRY(name, args.text("name"));
  TRY(contents, args.text("contents"));
  // Without "utf16" the text is written as UTF-8.
  TRY(utf16, args.optional_bool("utf16"));
  TRY(root, root_folder());
  TRY(path, write_file(root, folder, name, contents, utf16.value_or(false)));
  return json(path);
}

bridge::CommandResult backup_read(bridge::Args& args) {
  TRY(folder, args.text("folder"));
  TRY(name, args.text("name"));
  TRY(root, root_folder());
  TRY(text, read_file(root, folder, name));
  // No such file answers null.
  return text ? json(*text) : json(nullptr);
}

bridge::CommandResult backup_list(bridge::Args& args) {
  TRY(folder, args.text("folder"));
  TRY(root, root_folder());
  TRY(names, list_files(root, folder));
  return json(names);
}

bridge::CommandResult backup_delete(bridge::Args& args) {
  TRY(folder, args.text("folder"));
  TRY(name, args.text("name"));
  TRY(root, root_folder());
  TRY_VOID(delete_file(root, folder, name));
  return json(nullptr);
}

bridge::CommandResult backup_reveal(bridge::Args& args) {
  TRY(folder, args.text("folder"));
  TRY(root, root_folder());
  TRY_VOID(reveal_folder(root, folder));
  return json(nullptr);
}

}  // namespace tarvo::backup
