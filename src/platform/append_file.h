// Appending to a log file that may be written by several processes over time (the panic log).
#pragma once

#include <filesystem>
#include <string_view>

namespace zolt::platform {

// Appends `bytes` with one write to `path`, creating the file (mode 0644) when it is absent.
// False when the file cannot be opened or the write fails.
bool append_to_file(const std::filesystem::path &path, std::string_view bytes);

}  // namespace zolt::platform
