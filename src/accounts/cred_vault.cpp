/*
 * Keeps each account's password sealed in a file of its own. The account id is used twice:
 * sanitised and hashed it names the file, and as given it goes into the entropy that seals the
 * password. Storing seals, encodes and then replaces the file; loading runs the same steps
 * backwards and stops at the first that fails. Both must therefore derive path and entropy in the
 * same way, or existing files no longer open.
 */
#include "accounts/cred_vault.h"

#include "accounts/base64.h"
#include "accounts/vault_sealing.h"
#include "app/sha256.h"
#include "app/settings.h"
#include "app/trace.h"
#include "app/unicode_text.h"
#include "platform/known_folders.h"
#include "platform/private_file.h"

namespace zolt::accounts {
namespace {

// Bound into every sealed password. Changing it makes every existing vault file unreadable.
constexpr std::string_view kEntropyTag = "ZOLT.CredVault.2026";
// Stops the build when an edit changes the tag's length; an edit of equal length still passes.
static_assert(kEntropyTag.size() == 19);

// Accepts ASCII only, which is what lets sanitize_vault_id narrow a kept code point to one char
// without loss.
bool kept_in_vault_id(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == ':';
}

// A non-empty setting is returned as it stands, even when relative, so callers must check for an
// absolute path themselves. An empty setting falls back to the app data folder.
std::filesystem::path vault_folder() {
  if (auto dir = setting("vault.dir"); dir && !dir->empty()) return *dir;
  std::filesystem::path base = platform::app_data_dir();
  if (base.empty() || base.is_relative()) return {};
  return base / "ZOLT" / "cred";
}

}  // namespace

StoredCredential::StoredCredential(CredMeta meta, std::string password)
    : meta(std::move(meta)), password(std::move(password)) {}
// Copied, then wiped in place: a moved-from string may keep its characters in its own buffer.
StoredCredential::StoredCredential(StoredCredential &&other) noexcept
    : meta(std::move(other.meta)), password(other.password) {
  platform::wipe_string(other.password);
}
StoredCredential &StoredCredential::operator=(StoredCredential &&other) noexcept {
  // Without this check a self-assignment would wipe the very password it is meant to keep.
  if (this != &other) {
    meta = std::move(other.meta);
    // Wiped before the copy, since assigning a longer password may free the old buffer with its
    // characters still in it.
    platform::wipe_string(password);
    password = other.password;
    platform::wipe_string(other.password);
  }
  return *this;
}
StoredCredential::~StoredCredential() { platform::wipe_string(password); }

std::string sanitize_vault_id(std::string_view account_id) {
  std::string out;
  out.reserve(account_id.size());
  for (const text::Utf8Char &ch : text::utf8_chars(account_id)) {
    if (kept_in_vault_id(ch.code))
      out += static_cast<char>(ch.code);
    else
      out += '_';
  }
  return out;
}

std::filesystem::path cred_vault_dir() {
  std::filesystem::path dir = vault_folder();
  return dir.is_absolute() ? dir : std::filesystem::path();
}

// Takes the id unsanitised: "a/b" and "a_b" share a file name but not an entropy, so neither id
// opens what was sealed for the other.
std::string cred_vault_entropy(std::string_view account_id) { return sha256_bytes(kEntropyTag, account_id); }

// The folder is checked before it is created, so a relative path never makes a directory under the
// working directory. Loading, checking and removing come through here too and hence also create
// the folder.
Result<std::filesystem::path> cred_vault_path(std::string_view account_id) {
  const std::string digest = sha256_hex(sanitize_vault_id(account_id));
  std::filesystem::path dir = vault_folder();
  if (dir.empty() || dir.is_relative()) return Failure{"无法解析 LocalAppData"};
  if (Status made = platform::make_private_dir(dir); !made.ok()) return Failure{"创建凭据目录失败: " + made.error()};
  return dir / (digest.substr(0, 24) + ".bin");
}

Status cred_vault_store(const CredMeta &meta, std::string_view password) {
  // A login goes on after a failed save, so the log is where its reason stays; never the password.
  auto refused = [&](std::string text, std::string_view cause = {}) {
    // The line is built before the text is moved into the returned failure. The id and both texts
    // are escaped for the log.
    std::string line =
        "[cred-vault] save failed for " + escape_for_line(meta.account_id) + ": " + escape_for_line(text);
    if (!cause.empty()) line += " (" + escape_for_line(cause) + ")";
    write_stderr_line(line);
    return Status(Failure{std::move(text)});
  };
  // Only a zero-length password is refused here; one made of blanks is stored.
  if (password.empty()) return refused("密码为空，拒绝写入 CredVault");
  Protected sealed = seal_secret(password, cred_vault_entropy(meta.account_id));
  if (!sealed.ok()) return refused(sealed.error(), sealed.failure().cause);
  const std::string file = encode_vault_file(meta, base64_encode(sealed.value()));
  auto path = cred_vault_path(meta.account_id);
  if (!path.ok()) return refused(path.error());
  // The first step that touches the account's file, so a failure in sealing, encoding or the path
  // leaves the earlier credential in place.
  if (Status written = platform::replace_private_file(path.value(), file); !written.ok())
    return refused("写入凭据失败: " + written.error());
  return {};
}

LoadedCredential cred_vault_load(std::string_view account_id) {
  auto path = cred_vault_path(account_id);
  if (!path.ok()) return Failure{path.error()};
  // Asked separately so that an account without a saved password gets its own message rather than
  // a read error.
  if (!platform::file_exists(path.value())) return Failure{"凭据不存在"};
  platform::FileContent content = platform::read_whole_file(path.value());
  if (!content.ok()) return Failure{"读取凭据失败: " + content.error()};
  VaultFileRead file = decode_vault_file(content.value());
  if (!file.ok()) return Failure{"凭据损坏: " + file.error()};
  Base64Decoded blob = base64_decode_strict(file->blob);
  if (!blob.ok()) return Failure{"凭据解码失败: " + blob.error()};
  // The id asked for, not the one in the file: a file copied under another name does not open.
  Unprotected opened = unseal_secret(*blob, cred_vault_entropy(account_id));
  if (!opened.ok()) return Failure{opened.error()};
  if (!text::valid_utf8(opened->view())) return Failure{"凭据不是合法 UTF-8"};
  return StoredCredential(std::move(file->meta), std::string(opened->view()));
}

bool cred_vault_has(std::string_view account_id) {
  auto path = cred_vault_path(account_id);
  return path.ok() && platform::file_exists(path.value());
}

VaultDeleted cred_vault_remove(std::string_view account_id) {
  auto path = cred_vault_path(account_id);
  if (!path.ok()) return Failure{path.error()};
  bool removed = false;
  // A failure returns here, before the access list is touched, so a credential that could not be
  // removed keeps its list.
  if (Status gone = platform::remove_file(path.value(), removed); !gone.ok())
    return Failure{"删除凭据失败: " + gone.error()};
  // The access points the login remembered beside the credential go with it, so a password saved
  // later starts a fresh list.
  std::filesystem::path access = path.value();
  // Received but not reported: the result speaks of the credential file alone, and a list that
  // stays behind does not fail the removal.
  bool access_removed = false;
  (void)platform::remove_file(access.replace_extension(".access"), access_removed);
  return removed;
}

}  // namespace zolt::accounts
