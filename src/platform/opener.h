// Hands a path or an address to the desktop's default handler (xdg-open), detached.
#pragma once

#include <filesystem>
#include <string>

namespace zolt::platform {

// Empty on success, else the reason. Only http, https and mailto addresses are opened.
std::string open_url(const std::string &url);
std::string open_path(const std::filesystem::path &path);
// Opens the folder holding `path` (file managers differ in how to select an item; the folder is enough).
std::string reveal_in_folder(const std::filesystem::path &path);

}  // namespace zolt::platform
