#include "update/installer_check.h"

#include "app/sha256.h"
#include "platform/opener.h"
#include "update/release_check.h"

namespace zolt::update {
namespace {

constexpr std::string_view kName = "open_app_update";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Result<InstallerFile> verify_installer(const std::filesystem::path &path, std::optional<std::uint64_t> size,
                                       std::optional<std::string_view> sha256) {
  std::error_code ec;
  const auto actual = std::filesystem::file_size(path, ec);
  if (ec) return Failure{"找不到安装包"};
  if (size && actual != *size) return Failure{"安装包大小与发布信息不符"};
  std::string digest = sha256_file_hex(path);
  if (digest.empty()) return Failure{"无法读取安装包"};
  if (sha256 && digest != lower(*sha256)) return Failure{"安装包校验失败"};
  return InstallerFile{actual, std::move(digest)};
}

Prepared prepare_open_app_update(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto path = r.text("path");
  auto confirmed = r.optional_boolean("confirmed");
  if (r.failed()) return r.rejection();
  return CommandBody([&app, path = *path, confirmed = *confirmed](Responder reply) {
    // The page cannot choose a file: only the one the last download saved for the last check.
    auto saved = saved_installer();
    if (!saved || std::filesystem::path(path) != saved->path) return reply.reject("只能打开刚下载的安装包");
    if (!saved->verified && !confirmed) return reply.reject("安装包未经校验，需要确认后才能打开");
    // Held again: the file may have been replaced since it was saved. A verified one against the
    // record it matched; an unverified one against itself as saved, the file the trader agreed to.
    if (saved->verified) {
      auto record = checked_release();
      if (!record) return reply.reject("只能打开刚下载的安装包");
      auto now = verify_installer(saved->path, record->size, record->sha256);
      if (!now.ok()) return reply.reject(now.error());
    } else {
      auto now = verify_installer(saved->path, std::nullopt, std::nullopt);
      if (!now.ok()) return reply.reject(now.error());
      if (now->size != saved->size || now->sha256 != saved->sha256) return reply.reject("安装包在下载后被改动");
    }
    auto opener = app.state.get<InstallerOpener>();
    std::string error = opener && opener->open ? opener->open(saved->path) : platform::open_path(saved->path);
    if (!error.empty()) return reply.reject(error);
    reply.resolve(nullptr);
  });
}

}  // namespace zolt::update
