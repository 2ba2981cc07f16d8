#include "update/update_download.h"

#include "app/network_pool.h"
#include "platform/http_client.h"
#include "update/installer_check.h"
#include "update/release_check.h"
#include "update/update_url.h"

#include <fstream>
#include <memory>
#include <optional>

namespace zolt::update {
namespace {

constexpr std::string_view kName = "download_app_update";

void remove_quietly(const std::filesystem::path &p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

// A download in progress: the file being written and what the callbacks found.
struct Transfer {
  Transfer(AppHost &h, const DownloadLimits &l, const std::string &u, const std::filesystem::path &f)
      : host(h), limits(l), url(u), folder(f) {}
  AppHost &host;
  const DownloadLimits &limits;
  const std::string &url;
  const std::filesystem::path &folder;
  std::filesystem::path target, temp;
  std::ofstream file;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::chrono::steady_clock::time_point last_event;
  std::optional<std::string> failure;  // set by a callback that stopped the transfer
  bool remove_temp = false;            // the failure discards the partial file
  bool bad_status = false;
  bool file_open = false;

  // The response head is in: check it and open the temporary file.
  bool on_response(long status, std::optional<std::uint64_t> length) {
    if (status < 200 || status > 299) {
      bad_status = true;
      return false;
    }
    if (length && *length > limits.max_bytes) return fail("安装包过大", false);
    auto path = installer_path_for_url(url, folder);
    if (!path.ok()) return fail(path.error(), false);
    target = path.value();
    temp = target;
    temp.replace_extension(".part");
    std::error_code ec;
    std::filesystem::create_directories(temp.parent_path(), ec);
    if (ec) return fail("无法创建下载目录", false);
    file.open(temp, std::ios::binary | std::ios::trunc);
    if (!file) return fail("无法写入安装包", false);
    file_open = true;
    total = length;
    // One second back, so that the first piece sends an event at once.
    last_event = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    emit_update_progress(host, 0, total);
    return true;
  }

  bool on_chunk(const char *data, std::size_t size) {
    if (update_download_cancel().load()) return fail("已取消下载", true);
    received += size;
    if (received > limits.max_bytes) return fail("安装包过大", true);
    file.write(data, static_cast<std::streamsize>(size));
    if (!file) return fail("无法写入安装包", false);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_event >= limits.progress_interval) {
      emit_update_progress(host, received, total);
      last_event = now;
    }
    return true;
  }

  bool fail(std::string text, bool discard) {
    failure = std::move(text);
    remove_temp = discard;
    return false;
  }
};

}  // namespace

std::atomic<bool> &update_download_active() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool> &update_download_cancel() {
  static std::atomic<bool> flag{false};
  return flag;
}

UpdateDownloadGuard::UpdateDownloadGuard() : acquired_(!update_download_active().exchange(true)) {}

UpdateDownloadGuard::~UpdateDownloadGuard() {
  if (acquired_) update_download_active().store(false);
}

void emit_update_progress(AppHost &host, std::uint64_t received, std::optional<std::uint64_t> total) {
  host.emit("app-update-progress", {{"received", received}, {"total", total ? json(*total) : json(nullptr)}});
}

Result<std::filesystem::path> download_installer(const std::string &url, AppHost &host,
                                                 const std::filesystem::path &folder, const DownloadLimits &limits,
                                                 const std::function<bool()> &keep_going) {
  update_download_cancel().store(false);
  auto checked = validate_update_url(url);
  if (!checked.ok()) return checked.failure();

  Transfer t{host, limits, url, folder};
  std::optional<std::string> refused_hop;
  platform::HttpRequest req;
  req.url = checked.value().serialized;
  req.headers = {{"User-Agent", "ZOLT-Updater"}};
  req.connect_timeout = limits.connect_timeout;
  req.total_timeout = limits.total_timeout;
  req.max_redirects = limits.max_redirects;
  req.max_body = limits.max_bytes;
  // Every hop must be an address the download itself would accept.
  req.allow_redirect = [&](const std::string &next) {
    auto hop = validate_update_url(next);
    if (!hop.ok()) {
      refused_hop = hop.error();
      return false;
    }
    return true;
  };
  req.on_response = [&](long status, std::optional<std::uint64_t> length) {
    return t.on_response(status, length);
  };
  req.on_body_chunk = [&](const char *data, std::size_t size) { return t.on_chunk(data, size); };
  // A cancel also ends a transfer whose peer has stopped sending.
  req.keep_going = [&] {
    if (update_download_cancel().load()) {
      if (!t.failure) t.fail("已取消下载", true);
      return false;
    }
    return !keep_going || keep_going();
  };

  platform::HttpResponse res = platform::http_perform(req);
  // The last buffered bytes are written at close: a failure there (a full disk) is a write error,
  // never a short installer saved as whole.
  bool close_failed = false;
  if (t.file_open) {
    t.file.close();
    close_failed = t.file.fail();
  }
  auto give_up = [&](std::string text, bool discard) -> Result<std::filesystem::path> {
    if (discard && t.file_open) remove_quietly(t.temp);
    return Failure{std::move(text)};
  };
  if (t.failure) return give_up(*t.failure, t.remove_temp);
  if (refused_hop) return give_up(*refused_hop, false);
  if (t.bad_status) return give_up("下载地址没有返回安装包", false);
  if (!res.transport_ok()) {
    if (res.error == platform::HttpError::TooLarge) return give_up("安装包过大", true);
    if (!res.response_received || !t.file_open) return give_up("无法连接下载地址", false);
    return give_up("下载中断", false);
  }
  if (res.status < 200 || res.status > 299) return give_up("下载地址没有返回安装包", false);
  if (!t.file_open) {
    // A head without a body still opens the file in on_response; this is a reply curl ended early.
    return give_up("无法连接下载地址", false);
  }
  if (t.received == 0) return give_up("下载地址是空的", true);
  if (close_failed) return give_up("无法写入安装包", false);
  // One rename replaces an older installer of the same name: a reader sees the old file or the
  // whole new one, never neither.
  std::error_code ec;
  std::filesystem::rename(t.temp, t.target, ec);
  if (ec) return give_up("无法保存安装包", true);
  emit_update_progress(host, t.received, t.received);
  return t.target;
}

Prepared prepare_download_app_update(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto url = r.text("url");
  if (r.failed()) return r.rejection();
  return CommandBody([&app, url = *url](Responder reply) {
    auto guard = std::make_shared<UpdateDownloadGuard>();
    if (!guard->acquired()) return reply.reject("已有下载在进行");
    // Only the address of the last release check is fetched, and held against the size and digest
    // it gave. The installer an earlier download saved is no longer the one to open.
    auto record = checked_release();
    if (!record || url != record->url) return reply.reject("下载地址不是检查到的新版本");
    forget_saved_installer();
    auto pool = network_pool(app);
    pool->post([&app, url, record = *record, guard, pool, reply = std::move(reply)]() mutable {
      auto result = download_installer(url, app.host, installer_folder(), DownloadLimits{},
                                       [&] { return !pool->closing(); });
      if (result.ok()) {
        auto held = verify_installer(*result, record.size, record.sha256);
        if (!held.ok()) {
          // A file that is not the announced installer is never left where it could be opened.
          remove_quietly(*result);
          result = held.failure();
        } else {
          remember_saved_installer(SavedInstaller{*result, held->size, held->sha256, record.sha256.has_value()},
                                   record);
        }
      }
      // Idle again before the script hears the answer, so its next download is not refused.
      guard.reset();
      if (result.ok())
        reply.resolve(result->string());
      else
        reply.reject(result.error());
    });
  });
}

Prepared prepare_cancel_app_update(AppContext &, const json &) {
  return CommandBody([](Responder reply) {
    update_download_cancel().store(true);
    reply.resolve(nullptr);
  });
}

}  // namespace zolt::update
