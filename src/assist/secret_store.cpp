#include "assist/secret_store.h"

#include "accounts/cred_vault.h"
#include "accounts/vault_sealing.h"
#include "app/sha256.h"
#include "app/settings.h"
#include "app/unicode_text.h"
#include "platform/http_client.h"
#include "platform/private_file.h"
#include "platform/sealing.h"


#include <array>

namespace zolt::assist {
namespace {

// Bound into every sealed value together with its name: a file copied under another name does
// not open. Changing it makes every stored secret unreadable.
constexpr std::string_view kSealTag = "ZOLT.SecretStore.2026:";

constexpr std::size_t kNamePartLimit = 80;      // characters
constexpr std::size_t kValueLimit = 16u << 10;  // bytes; keys, tokens and webhooks are far shorter
constexpr std::size_t kFileLimit = 64u << 10;   // bytes of a sealed file read back

constexpr std::array<std::string_view, 3> kPrefixes = {"ai.key.", "ai.relay.", "push.webhook."};
constexpr std::string_view kTelegramToken = "push.telegram.token";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

std::string associated_data(std::string_view name) { return std::string(kSealTag) + std::string(name); }

// The name's file: names may hold any character, so the file is named by the name's digest.
Result<std::filesystem::path> secret_file(std::string_view name) {
  if (!valid_secret_name(name)) return Failure{kBadSecretName};
  auto dir = secret_store_dir();
  if (!dir.ok()) return Failure{dir.error()};
  const std::string digest = sha256_hex(name);
  if (digest.empty()) return Failure{"密钥文件名计算失败"};
  return *dir / (digest.substr(0, 32) + ".secret");
}

}  // namespace

bool valid_secret_name(std::string_view name) {
  if (name == kTelegramToken) return true;
  for (std::string_view prefix : kPrefixes) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view part = name.substr(prefix.size());
    if (part.empty() || !text::valid_utf8(part) || text::char_count(part) > kNamePartLimit) return false;
    for (const text::Utf8Char &ch : text::utf8_chars(part))
      if (is_control(ch.code)) return false;
    return true;
  }
  return false;
}

Result<std::filesystem::path> secret_store_dir() {
  std::filesystem::path dir;
  if (auto configured = setting("secrets.dir"); configured && !configured->empty()) {
    dir = *configured;
  } else {
    const std::filesystem::path vault = accounts::cred_vault_dir();
    if (!vault.empty()) dir = (vault / "..").lexically_normal() / "secrets";
  }
  if (dir.empty() || dir.is_relative()) return Failure{"无法解析密钥目录"};
  if (Status made = platform::make_private_dir(dir); !made.ok()) return Failure{"创建密钥目录失败: " + made.error()};
  return dir;
}

Status secret_put(std::string_view name, std::string_view value) {
  if (!valid_secret_name(name)) return Failure{kBadSecretName};
  // Blanks around a key or an address are never part of it; a blank value clears the secret.
  const std::string_view trimmed = text::trim_view(value);
  if (trimmed.empty()) return secret_delete(name);
  if (trimmed.size() > kValueLimit) return Failure{"密钥内容过长"};
  auto path = secret_file(name);
  if (!path.ok()) return Failure{path.error()};
  accounts::VaultKeyConfig key = accounts::vault_key_config();
  if (!key.ok()) return Failure{accounts::kProtectFailed};
  platform::Sealed sealed = platform::seal_for_user(trimmed, associated_data(name), *key);
  if (!sealed.ok()) {
    if (const auto &fault = sealed.failure().key_file_fault)
      return Failure{accounts::key_file_fault_text(*fault, "密钥未保存")};
    return Failure{accounts::kProtectFailed};
  }
  if (Status written = platform::replace_private_file(path.value(), sealed.value()); !written.ok())
    return Failure{"写入密钥失败: " + written.error()};
  return {};
}

std::optional<std::string> secret_get(std::string_view name) {
  auto path = secret_file(name);
  if (!path.ok() || !platform::file_exists(path.value())) return std::nullopt;
  // A file others could read or swap is not trusted to hold what this user sealed.
  platform::FileContent content = platform::read_owner_only_file(path.value(), kFileLimit);
  if (!content.ok()) return std::nullopt;
  platform::Unsealed opened =
      platform::unseal_for_user(content.value(), associated_data(name), {std::nullopt, accounts::vault_key_file()});
  if (!opened.ok() || !text::valid_utf8(opened->view())) return std::nullopt;
  return std::string(opened->view());
}

bool secret_has(std::string_view name) {
  auto path = secret_file(name);
  return path.ok() && platform::file_exists(path.value());
}

Status secret_delete(std::string_view name) {
  auto path = secret_file(name);
  if (!path.ok()) return Failure{path.error()};
  bool removed = false;
  if (Status gone = platform::remove_file(path.value(), removed); !gone.ok())
    return Failure{"删除密钥失败: " + gone.error()};
  return {};
}

std::string secret_hint(std::string_view name, std::string_view value) {
  const std::string_view trimmed = text::trim_view(value);
  if (trimmed.empty()) return {};
  const bool webhook = name.starts_with("push.webhook.");
  if (auto url = platform::parse_url(trimmed); url && (url->scheme == "https" || url->scheme == "http"))
    return url->host + "…";
  // A webhook that is no address shows nothing of itself.
  if (webhook) return "…";
  // A short value would be shown nearly whole: then only the mark.
  if (text::char_count(trimmed) <= 8) return "…";
  return text::first_chars(trimmed, 4) + "…";
}

}  // namespace zolt::assist
