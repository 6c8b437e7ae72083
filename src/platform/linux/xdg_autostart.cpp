/*
 * Manages one per-user XDG autostart entry for a program. enable() quotes the executable and each
 * argument into an Exec line, builds a small [Desktop Entry] file and writes it through a ".part"
 * file that is renamed into place. disable() removes the file. is_enabled() parses the file back
 * and compares the Exec line's program with the executable. entry_path() resolves the location
 * from the environment on each call, so all three follow later changes to XDG_CONFIG_HOME or HOME.
 */
#include "platform/linux/xdg_autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

namespace tarvo::platform {

namespace fs = std::filesystem;

namespace {

// True for any byte below 0x20 or for DEL; enable() refuses such paths and arguments rather than
// write them into the entry.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Escapes of a Desktop Entry string value.
std::string escape_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses escape_value and also reads "\s" as a space. An unknown escape keeps the character
// after the backslash, and a lone trailing backslash is kept as it is.
std::string unescape_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += s[i];
    }
  }
  return out;
}

// One argument of an Exec key: quoted in double quotes when it holds a
// reserved character (with `"`, "`", "$" and "\" escaped inside the quotes),
// "%" doubled, then escaped as a string value.
std::string exec_argument(std::string_view arg) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted too, so it stays one argument ("" rather than nothing). Example:
  // my app becomes "my app" in quotes, and 50% becomes 50%%.
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') out += "%%";
    else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) (out += '\\') += c;
    else out += c;
  }
  if (quote) out += '"';
  return escape_value(out);
}

// The program an Exec value starts: its first argument, unquoted.
std::string exec_program(std::string_view value) {
  // Example: the value "/opt/my app/tarvo" --hidden yields /opt/my app/tarvo, and /usr/bin/tarvo
  // --hidden yields /usr/bin/tarvo.
  std::string line = unescape_value(value);
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return {};
  std::string out;
  if (line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      // Inside quotes, a backslash makes the next character literal; an unclosed quote takes the
      // rest of the line.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      out += line[i];
    }
  } else {
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) out += line[i];
  }
  std::string program;
  // Undoes exec_argument's doubling, so each "%%" becomes one "%".
  for (std::size_t k = 0; k < out.size(); ++k) {
    program += out[k];
    if (out[k] == '%' && k + 1 < out.size() && out[k + 1] == '%') ++k;
  }
  return program;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The keys of the "[Desktop Entry]" group that decide whether the entry runs.
struct Entry {
  std::optional<std::string> exec;
  bool hidden = false;
  bool gnome_disabled = false;
};

// Reads only keys inside the [Desktop Entry] group; any other group header ends it. Comment and
// blank lines are skipped, and a repeated key overrides the earlier one.
Entry read_entry(const std::string& text) {
  Entry entry;
  std::istringstream in(text);
  std::string raw;
  bool in_group = false;
  while (std::getline(in, raw)) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    // Hidden counts only when it is exactly "true", and the GNOME key disables the entry only when
    // it is exactly "false"; any other value leaves the defaults.
    if (key == "Exec") entry.exec = exec_program(value);
    else if (key == "Hidden") entry.hidden = value == "true";
    else if (key == "X-GNOME-Autostart-enabled") entry.gnome_disabled = value == "false";
  }
  return entry;
}

// Writes content to a sibling ".part" file, flushes it to disk, then renames it over target, so a
// reader sees either the old entry or the whole new one. Every failure removes the partial file.
Result<void> write_file(const fs::path& target, const std::string& content) {
  fs::path part = target;
  part += ".part";
  auto failed = [&](const fs::path& what, int code) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return err("the start entry could not be written: " + what.string() + ": " + std::strerror(code));
  };
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed(part, errno);
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    // A write cut short by a signal is retried, and a short write loops for the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return failed(part, code);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int code = errno;
    ::close(fd);
    return failed(part, code);
  }
  if (::close(fd) != 0) return failed(part, errno);
  if (::rename(part.c_str(), target.c_str()) != 0) return failed(target, errno);
  return {};
}

}  // namespace

XdgAutostart::XdgAutostart(std::string identifier, std::string name, std::string executable,
                           std::vector<std::string> args)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      executable_(std::move(executable)),
      args_(std::move(args)) {}

Result<fs::path> XdgAutostart::entry_path() const {
  // Rejects identifiers that are empty, contain a slash or start with a dot, so the file name
  // stays a plain entry inside the autostart folder.
  if (identifier_.empty() || identifier_.find('/') != std::string::npos || identifier_[0] == '.')
    return err("the start entry needs a valid application identifier");
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, following the XDG base-directory rules, and
  // HOME/.config is used instead.
  if (xdg && *xdg == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return err("the start entry's folder is unknown: HOME is not set");
    config = fs::path(home) / ".config";
  }
  return config / "autostart" / (identifier_ + ".desktop");
}

Result<void> XdgAutostart::enable() {
  if (executable_.empty()) return err("start with the session cannot be enabled: this program's file is unknown");
  if (has_control(executable_)) return err("start with the session cannot be enabled: the program's path is unusable");
  // The program is the first Exec argument, followed by each launch argument quoted on its own.
  std::string exec = exec_argument(executable_);
  for (const auto& arg : args_) {
    if (has_control(arg)) return err("start with the session cannot be enabled: a launch argument is unusable");
    exec += ' ';
    exec += exec_argument(arg);
  }
  TRY(path, entry_path());
  // The entry carries X-GNOME-Autostart-enabled=true, which is_enabled() reads back alongside
  // Hidden.
  std::string content =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.5\n"
      "Name=" +
      escape_value(name_) +
      "\n"
      "Exec=" +
      exec +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  std::error_code ec;
  // The autostart folder may not exist yet; create_directories succeeds when it already does.
  fs::create_directories(path.parent_path(), ec);
  if (ec) return err("the start entry could not be written: " + path.parent_path().string() + ": " + ec.message());
  return write_file(path, content);
}

Result<void> XdgAutostart::disable() {
  TRY(path, entry_path());
  std::error_code ec;
  // Removing an entry that does not exist is not an error, since remove then sets no error code.
  fs::remove(path, ec);
  if (ec) return err("the start entry could not be removed: " + path.string() + ": " + ec.message());
  return {};
}

Result<bool> XdgAutostart::is_enabled() {
  TRY(path, entry_path());
  std::error_code ec;
  // A missing file means the entry is disabled; only a failure to check counts as an error.
  if (!fs::exists(path, ec)) {
    if (ec) return err("the start entry could not be read: " + path.string() + ": " + ec.message());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("the start entry could not be read: " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  Entry entry = read_entry(text.str());
  // Enabled only when the entry is neither hidden nor GNOME-disabled and its program equals this
  // executable exactly. The arguments are not compared, and an entry that starts another path
  // counts as disabled.
  return !entry.hidden && !entry.gnome_disabled && entry.exec && !executable_.empty() && *entry.exec == executable_;
}

}  // namespace tarvo::platform
