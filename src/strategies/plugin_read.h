// Reading a plug-in of the user's strategies folder by its id, for the worker sandbox: the folder
// and file names come from the scan and the manifest, never from the page, and every file must
// really lie inside its folder.
#pragma once

#include "app/command.h"
#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zolt::strategies {

inline constexpr std::uintmax_t kMaxPluginFileBytes = 2u << 20;

// A name that can only mean a file directly inside one folder: not empty, no separator of either
// kind, no "..", no NUL, no drive ("C:").
bool is_bare_file_name(std::string_view name);

// {id, basePath, manifest, code, sha256} of the plug-in `id` when the scan finds it in the last
// candidate; `code` is the library's text, a line feed and the entry's text (the entry alone when
// the manifest names no library), `sha256` its lowercase hex digest.
Result<json> read_ea_plugin(const std::vector<std::filesystem::path> &candidates, const std::string &id);

Prepared prepare_ea_read_plugin(AppContext &app, const json &args);

}  // namespace zolt::strategies
