/*
 * Converts clock times and file modification times to 100-nanosecond counts by adding the fixed
 * gap between the two epochs.
 */
#include "platform/file_time.h"

#include <sys/stat.h>

namespace zolt::platform {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kEpochGapSeconds = 11644473600ULL;

std::uint64_t to_file_time(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // The Unix epoch gives 116444736000000000. An earlier time makes ns negative; the cast wraps and
  // the unsigned sum wraps back, so -100 ns gives 116444735999999999.
  return kEpochGapSeconds * 10'000'000ULL + static_cast<std::uint64_t>(ns / 100);
}

std::uint64_t file_time_now() { return to_file_time(std::chrono::system_clock::now()); }

std::optional<std::uint64_t> file_last_write(const std::filesystem::path &p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return kEpochGapSeconds * 10'000'000ULL + static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10'000'000ULL +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 100);
}

}  // namespace zolt::platform
