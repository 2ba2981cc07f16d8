// The user's folders, as the XDG base-directory and user-dirs conventions place them.
#pragma once

#include <filesystem>

namespace zolt::platform {

std::filesystem::path home_dir();
// $XDG_DATA_HOME or ~/.local/share: the terminal's own data (vault, web storage, key file).
std::filesystem::path data_dir();
// $XDG_CONFIG_HOME or ~/.config: settings.
std::filesystem::path config_dir();
// XDG_DOWNLOAD_DIR from user-dirs.dirs, else ~/Downloads; empty when neither exists.
std::filesystem::path downloads_dir();
// The application's own folder inside data_dir(), e.g. ~/.local/share/com.zolt.trading.terminal.
std::filesystem::path app_data_dir();
// The folder of the running executable.
std::filesystem::path executable_dir();

}  // namespace zolt::platform
