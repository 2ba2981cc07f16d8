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

Status verify_installer(const std::filesystem::path &path, std::uint64_t size, std::string_view sha256) {
  std::error_code ec;
  const auto actual = std::filesystem::file_size(path, ec);
  if (ec) return Failure{"找不到安装包"};
  if (actual != size) return Failure{"安装包大小与发布信息不符"};
  const std::string digest = sha256_file_hex(path);
  if (digest.empty()) return Failure{"无法读取安装包"};
  if (digest != lower(sha256)) return Failure{"安装包校验失败"};
  return {};
}

Prepared prepare_open_app_update(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto path = r.text("path");
  if (r.failed()) return r.rejection();
  return CommandBody([&app, path = *path](Responder reply) {
    auto verified = verified_installer();
    auto record = checked_release();
    if (!verified || !record || std::filesystem::path(path) != *verified)
      return reply.reject("只能打开已校验的安装包");
    // Held against the record again: the file may have been replaced since it was verified.
    if (auto ok = verify_installer(*verified, record->size, record->sha256); !ok.ok())
      return reply.reject(ok.error());
    auto opener = app.state.get<InstallerOpener>();
    std::string error = opener && opener->open ? opener->open(*verified) : platform::open_path(*verified);
    if (!error.empty()) return reply.reject(error);
    reply.resolve(nullptr);
  });
}

}  // namespace zolt::update
