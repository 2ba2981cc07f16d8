// check_app_update: asks the maker's release service whether a newer version exists, and keeps
// the answer, so that download_app_update fetches only the address this check returned and the
// saved installer can be held against the size and digest the service announced, where it did.
#pragma once

#include "app/command.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::update {

// The fields of the service's answer that the update flow uses.
struct ReleaseRecord {
  std::string version, url, notes;
  bool forced = false;
  std::optional<std::uint64_t> size;  // when the service gives one
  std::optional<std::string> sha256;  // lowercase hex, when the service gives one
};

// The installer the last download saved for the last checked record, as it was when saved.
struct SavedInstaller {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::string sha256;     // of the file itself
  bool verified = false;  // the record gave a digest and the file matched it
};

// The release service's base address (trailing slashes dropped): https only, no user, password,
// query or fragment.
Result<std::string> release_base(std::string_view text);
// "/api/client/app-release?brand=..&version=..&t=..", the values percent-encoded.
std::string release_path(std::string_view brand, std::string_view version, std::int64_t millis);
// The answer as a record: `update` true, a version and an https url; a size, when given, a positive
// integer and a SHA-256, when given, 64 hex digits. Anything else fails with the text the page sees
// (and then shows no card).
Result<ReleaseRecord> decode_release_record(const json &reply);
json release_json(const ReleaseRecord &record);

// The last record a check returned (process-wide): a new one replaces it and forgets any installer
// saved for the old one.
void remember_checked_release(const ReleaseRecord &record);
std::optional<ReleaseRecord> checked_release();
// The installer a download saved for `record`; kept only while that record is still the last one
// checked, and forgotten when the next download starts. Only this file may be opened.
void remember_saved_installer(const SavedInstaller &saved, const ReleaseRecord &record);
void forget_saved_installer();
std::optional<SavedInstaller> saved_installer();
void forget_release_state();  // tests

struct ReleaseCheckLimits {
  std::chrono::milliseconds connect_timeout{8'000};
  std::chrono::milliseconds total_timeout{15'000};
};

// The whole check against `base` for `brand`, with the running version.
Result<ReleaseRecord> run_release_check(std::string_view base, std::string_view brand,
                                        const ReleaseCheckLimits &limits,
                                        const std::function<bool()> &keep_going);

Prepared prepare_check_app_update(AppContext &app, const json &args);

}  // namespace zolt::update
