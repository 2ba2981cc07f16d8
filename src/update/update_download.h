// download_app_update and cancel_app_update: one installer download at a time, streamed to a
// temporary file beside the target and moved over it only when whole.
#pragma once

#include "app/command.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zolt::update {

struct DownloadLimits {
  std::uint64_t max_bytes = 536'870'912;  // 512 MiB
  std::chrono::milliseconds connect_timeout{20'000};
  std::chrono::milliseconds total_timeout{1'200'000};
  int max_redirects = 5;
  std::chrono::milliseconds progress_interval{150};
};

// The process-wide flags: one download at a time, and the cancel request for it.
std::atomic<bool> &update_download_active();
std::atomic<bool> &update_download_cancel();

// Held by a running download; clears the active flag however the download ends.
class UpdateDownloadGuard {
 public:
  // Sets the flag; false in `acquired` when another download holds it.
  UpdateDownloadGuard();
  ~UpdateDownloadGuard();
  UpdateDownloadGuard(const UpdateDownloadGuard &) = delete;
  UpdateDownloadGuard &operator=(const UpdateDownloadGuard &) = delete;
  bool acquired() const { return acquired_; }

 private:
  bool acquired_ = false;
};

// Emits "app-update-progress" {received, total}.
void emit_update_progress(AppHost &host, std::uint64_t received, std::optional<std::uint64_t> total);

// The download itself, once the guard is held: the saved path or the error text.
Result<std::filesystem::path> download_installer(const std::string &url, AppHost &host,
                                                 const std::filesystem::path &folder, const DownloadLimits &limits,
                                                 const std::function<bool()> &keep_going);

Prepared prepare_download_app_update(AppContext &app, const json &args);
Prepared prepare_cancel_app_update(AppContext &app, const json &args);

}  // namespace zolt::update
