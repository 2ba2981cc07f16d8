/*
 * Asks the release service for a newer version, checks its answer and remembers it for the whole
 * process. The command runs run_release_check on the network pool, which builds the address,
 * fetches and decodes the reply, and stores the record only when all of that worked. The download
 * and open commands later read that record and the saved installer through the functions here.
 * Both sit behind one mutex and are handed out as copies, so callers never hold the lock.
 */
#include "update/release_check.h"

#include "accounts/broker_directory.h"
#include "app/app_config.h"
#include "app/network_pool.h"
#include "assist/service_fetch.h"
#include "platform/http_client.h"

#include <mutex>

namespace zolt::update {
namespace {

constexpr std::string_view kName = "check_app_update";

// mu guards both fields. saved always belongs to checked: it is set only while the record still
// matches and is cleared when a new record comes in.
struct ReleaseState {
  std::mutex mu;
  std::optional<ReleaseRecord> checked;
  std::optional<SavedInstaller> saved;
};

// Built on first use; the language makes that first call safe from several threads at once.
ReleaseState &state() {
  static ReleaseState s;
  return s;
}

bool is_hex_digest(const std::string &s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Changes ASCII letters only, whatever the locale. Digests kept in one case let
// remember_saved_installer compare them as plain text.
std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// release_path starts with a slash, so a base path of /app/ is cut to /app to avoid a double one.
// A query or fragment is refused because a path added after it would not be part of the path.
Result<std::string> release_base(std::string_view text) {
  auto url = platform::parse_url(text);
  if (!url || url->scheme != "https") return Failure{"发布服务地址需要是 https"};
  if (url->user || url->password || url->query || url->fragment) return Failure{"发布服务地址无效"};
  std::string base = url->serialized;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Encoding keeps a character such as & inside a value from starting a new parameter; the time is
// plain digits and needs none.
std::string release_path(std::string_view brand, std::string_view version, std::int64_t millis) {
  return "/api/client/app-release?brand=" + accounts::percent_encode(brand) +
         "&version=" + accounts::percent_encode(version) + "&t=" + std::to_string(millis);
}

Result<ReleaseRecord> decode_release_record(const json &reply) {
  if (!reply.is_object()) return Failure{"发布信息无效"};
  auto update = reply.find("update");
  // Tested before the other fields, so a reply holding only a false update reads as no new
  // version, not as a malformed answer. The string "true" is not a boolean and ends here too.
  if (update == reply.end() || !update->is_boolean() || !update->get<bool>()) return Failure{"没有新版本"};
  ReleaseRecord r;
  auto text_field = [&](const char *key) -> std::optional<std::string> {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text_field("version");
  auto url = text_field("url");
  if (!version || version->empty() || !url) return Failure{"发布信息无效"};
  // The installer comes over https only, whatever host the service names.
  auto parsed = platform::parse_url(*url);
  if (!parsed || parsed->scheme != "https" || parsed->user || parsed->password)
    return Failure{"下载地址需要是 https"};
  // The size and the digest are optional (absent or null): without a digest the trader is asked
  // before the installer opens. One that is given but malformed spoils the whole record.
  if (auto it = reply.find("size"); it != reply.end() && !it->is_null()) {
    // Zero doubles as the mark for an unusable size: 0, -5, 12.5 and "12" all leave it at 0 and
    // fail below.
    std::uint64_t size = 0;
    if (it->is_number_unsigned())
      size = it->get<std::uint64_t>();
    else if (it->is_number_integer() && it->get<std::int64_t>() > 0)
      size = static_cast<std::uint64_t>(it->get<std::int64_t>());
    if (size == 0) return Failure{"发布信息缺少校验信息"};
    r.size = size;
  }
  if (auto it = reply.find("sha256"); it != reply.end() && !it->is_null()) {
    if (!it->is_string() || !is_hex_digest(it->get<std::string>())) return Failure{"发布信息缺少校验信息"};
    r.sha256 = lower(it->get<std::string>());
  }
  r.version = *version;
  // The parser's form of the address is kept and shown to the page. The download command compares
  // texts exactly, so the page must send this one back unchanged.
  r.url = parsed->serialized;
  // Notes and forced never fail the record: a missing or wrongly typed value becomes empty text or
  // false.
  r.notes = text_field("notes").value_or("");
  auto forced = reply.find("forced");
  r.forced = forced != reply.end() && forced->is_boolean() && forced->get<bool>();
  return r;
}

// An unknown size or digest is sent as null, so the page finds the same keys in each answer.
json release_json(const ReleaseRecord &r) {
  return {{"update", true},
          {"version", r.version},
          {"url", r.url},
          {"notes", r.notes},
          {"forced", r.forced},
          {"size", r.size ? json(*r.size) : json(nullptr)},
          {"sha256", r.sha256 ? json(*r.sha256) : json(nullptr)},
          {"current", kAppVersion}};
}

// Both changes happen under one lock, so no reader sees the new record beside the old installer.
// Even an identical record clears the installer, which must then be downloaded again.
void remember_checked_release(const ReleaseRecord &record) {
  std::lock_guard lock(state().mu);
  state().checked = record;
  state().saved.reset();
}

std::optional<ReleaseRecord> checked_release() {
  std::lock_guard lock(state().mu);
  return state().checked;
}

void remember_saved_installer(const SavedInstaller &saved, const ReleaseRecord &record) {
  std::lock_guard lock(state().mu);
  // A check that finished during the download has replaced the record this file was held against.
  const auto &now = state().checked;
  // Address, size and digest identify the file, so a repeated check that changed only the notes
  // still matches. If another release was checked meanwhile, the installer is silently not
  // remembered.
  if (now && now->url == record.url && now->size == record.size && now->sha256 == record.sha256)
    state().saved = saved;
}

// The checked record stays, as the download that is starting still works from it.
void forget_saved_installer() {
  std::lock_guard lock(state().mu);
  state().saved.reset();
}

std::optional<SavedInstaller> saved_installer() {
  std::lock_guard lock(state().mu);
  return state().saved;
}

void forget_release_state() {
  std::lock_guard lock(state().mu);
  state().checked.reset();
  state().saved.reset();
}

// Any failure returns before the record is stored, so an earlier successful check and its
// installer stay in force.
Result<ReleaseRecord> run_release_check(std::string_view base_text, std::string_view brand,
                                        const ReleaseCheckLimits &limits,
                                        const std::function<bool()> &keep_going) {
  auto base = release_base(base_text);
  if (!base.ok()) return base.failure();
  // The match is exact, so "zolt" is refused before any request goes out.
  if (brand != "ZOLT" && brand != "NORVEX") return Failure{"未知品牌"};
  assist::ServiceGet get;
  // The fresh t reaches a freshly made answer past the service's own 12-hour cache.
  get.path_and_query = release_path(brand, kAppVersion, assist::unix_millis_now());
  get.require_json_type = false;
  assist::ServiceLimits sl;
  sl.connect_timeout = limits.connect_timeout;
  sl.total_timeout = limits.total_timeout;
  // 256 shifted left by 10 is 262144 bytes, or 256 KiB.
  sl.max_body = 256u << 10;
  auto reply = assist::fetch_first_json({*base}, get, sl, keep_going);
  if (!reply) return Failure{"发布服务没有回答"};
  auto record = decode_release_record(*reply);
  if (!record.ok()) return record.failure();
  remember_checked_release(*record);
  return record;
}

Prepared prepare_check_app_update(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto base = r.text("base");
  auto brand = r.text("brand");
  if (r.failed()) return r.rejection();
  // base and brand are copied because the body runs after this function has returned. The check
  // polls the pool through keep_going, so a closing pool can end it early.
  return network_body(app, [base = *base, brand = *brand](Responder reply, const NetworkPool &pool) {
    auto result = run_release_check(base, brand, ReleaseCheckLimits{}, [&pool] { return !pool.closing(); });
    if (result.ok())
      reply.resolve(release_json(result.value()));
    else
      reply.reject(result.error());
  });
}

}  // namespace zolt::update
