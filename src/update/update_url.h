// The installer's address and the file it is saved as.
#pragma once

#include "base/result.h"
#include "platform/http_client.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zolt::update {

// https for any host; plain http only on localhost or 127.0.0.1; never with a user or password.
Result<platform::ParsedUrl> validate_update_url(std::string_view text);
// The saved installer's path in `folder` (the Downloads folder, else the application's data folder).
Result<std::filesystem::path> installer_path_for_url(std::string_view url,
                                                                        const std::filesystem::path &folder);
// The folder the installer goes to: Downloads, else the application's data folder; empty when neither.
std::filesystem::path installer_folder();
// The file name alone, for tests: cleaned, at most 80 characters, ending in .exe or .msi.
std::string installer_name_for_url(std::string_view url);

}  // namespace zolt::update
