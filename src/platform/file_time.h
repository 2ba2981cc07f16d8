// Windows file time: 100-nanosecond intervals since 1 January 1601 UTC. The exit lines print the
// current time in this count, and the bridge's launch stamp keeps a file's modification time in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace zolt::platform {

std::uint64_t file_time_now();
std::uint64_t to_file_time(std::chrono::system_clock::time_point t);
// The last-write time of a file, or nullopt when it cannot be read.
std::optional<std::uint64_t> file_last_write(const std::filesystem::path &p);

}  // namespace zolt::platform
