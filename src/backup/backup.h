// Backup files of the page: text files in named folders one level below the
// backup root, (Documents)/"Tarvo Backups". Every folder and file name the
// page gives is first made safe (safe_backup_name), so no command can reach a
// path outside its folder. Writes go to "{name}.part" and are renamed over
// the file, so no reader sees half a file under its final name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge.h"
#include "util/result.h"

namespace tarvo::backup {

// The characters < > : " / \ | ? * and control characters (U+0000-U+001F,
// U+007F-U+009F) become "_"; white space, then dots, are trimmed from both
// ends. Nothing left: "invalid name: " and the argument quoted and escaped.
// Also refused, since they could reach another file than a file of that
// name: a name whose first part (before a dot, trailing spaces ignored) is a
// reserved device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9).
Result<std::string> safe_backup_name(std::string_view text);

// The text as UTF-16 little-endian with the byte-order mark first.
std::string utf16le_with_bom(std::string_view utf8);

// root/(safe folder); not created.
Result<std::filesystem::path> backup_folder(const std::filesystem::path& root, std::string_view folder);

// The operations under a given root ((Documents)/"Tarvo Backups" for the commands).
Result<std::string> write_file(const std::filesystem::path& root, std::string_view folder, std::string_view name,
                               std::string_view contents, bool utf16);
Result<std::optional<std::string>> read_file(const std::filesystem::path& root, std::string_view folder,
                                             std::string_view name);
Result<std::vector<std::string>> list_files(const std::filesystem::path& root, std::string_view folder);
Result<void> delete_file(const std::filesystem::path& root, std::string_view folder, std::string_view name);
// Creates the folder and starts the desktop's file manager on it
// ("xdg-open FOLDER" on Linux), without waiting.
Result<void> reveal_folder(const std::filesystem::path& root, std::string_view folder);

bridge::CommandResult backup_write(bridge::Args& args);
bridge::CommandResult backup_read(bridge::Args& args);
bridge::CommandResult backup_list(bridge::Args& args);
bridge::CommandResult backup_delete(bridge::Args& args);
bridge::CommandResult backup_reveal(bridge::Args& args);

}  // namespace tarvo::backup
