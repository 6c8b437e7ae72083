// Folders of the user and of the program.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.h"

namespace tarvo::platform {

// The per-user application data folder for `identifier` (the stand-in for
// the roaming application data folder). Not created here.
Result<std::filesystem::path> app_data_dir(const std::string& identifier);
// The user's documents folder.
Result<std::filesystem::path> documents_dir();
// This program's executable.
Result<std::filesystem::path> current_exe();

}  // namespace tarvo::platform
