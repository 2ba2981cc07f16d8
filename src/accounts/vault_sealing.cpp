#include "accounts/vault_sealing.h"

#include "app/settings.h"
#include "platform/known_folders.h"
#include "platform/sealing.h"

namespace zolt::accounts {

VaultKeyConfig vault_key_config() {
  VaultKeyConfig out;
  if (auto source = setting("vault.key_source")) {
    if (*source == "file")
      out.config.source = platform::KeySource::File;
    else if (*source == "keyring")
      out.config.source = platform::KeySource::Keyring;
    else
      out.error = "vault.key_source must be \"file\" or \"keyring\"";
  }
  auto file = setting("vault.key_file");
  out.config.key_file = file && !file->empty() ? std::filesystem::path(*file) : platform::app_data_dir() / "master.key";
  return out;
}

Protected dpapi_protect(std::string_view bytes, std::string_view entropy) {
  VaultKeyConfig key = vault_key_config();
  if (!key.ok()) return {{}, kProtectFailed};
  platform::Sealed sealed = platform::seal_for_user(bytes, entropy, key.config);
  if (!sealed.ok()) return {{}, kProtectFailed};
  return {std::move(sealed.bytes), {}};
}

Unprotected dpapi_unprotect(std::string_view sealed, std::string_view entropy) {
  // The blob names its own key source, so a key_source setting that cannot seal can still open.
  platform::Unsealed opened = platform::unseal_for_user(sealed, entropy, vault_key_config().config);
  if (!opened.ok()) return {{}, kUnprotectFailed};
  return {std::move(opened.plain), {}};
}

void start_vault_key_preload() {
  VaultKeyConfig key = vault_key_config();
  if (key.ok() && key.config.source == platform::KeySource::File) return;
  platform::preload_keyring_master_key();
}

}  // namespace zolt::accounts
