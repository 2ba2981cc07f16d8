// How the vault seals a password: the user's master key from the settings, the vault's error
// texts, and the early load of the keyring key.
#pragma once

#include "platform/master_key.h"

#include <string>
#include <string_view>

namespace zolt::accounts {

inline constexpr const char *kProtectFailed = "DPAPI CryptProtectData 失败";
inline constexpr const char *kUnprotectFailed = "DPAPI CryptUnprotectData 失败（可能换机或换用户）";

struct VaultKeyConfig {
  platform::MasterKeyConfig config;
  std::string error;  // a setting that names no key source
  bool ok() const { return error.empty(); }
};

// "vault.key_source": "file" or "keyring" (unset: the keyring when a Secret Service answers, else
// the file); "vault.key_file": the key file (default <app data>/master.key).
VaultKeyConfig vault_key_config();

struct Protected {
  std::string bytes;
  // What the user is told: what is wrong with the key file and that the password was not saved,
  // or else kProtectFailed.
  std::string error;
  std::string cause;  // the sealing layer's own reason, for the log, when `error` does not say it
  bool ok() const { return error.empty(); }
};
struct Unprotected {
  platform::SecretBytes bytes;
  std::string error;  // what is wrong with the key file, or else kUnprotectFailed
  bool ok() const { return error.empty(); }
};

// "密钥文件 {path} 权限为 0644，须为 0600" and the like, then "，" and `outcome`.
std::string key_file_fault_text(const platform::KeyFileFault &fault, std::string_view outcome);

// Sealed for the current user with `entropy` bound in: a blob opens only with the same entropy.
Protected dpapi_protect(std::string_view bytes, std::string_view entropy);
Unprotected dpapi_unprotect(std::string_view sealed, std::string_view entropy);

// Loads the keyring key on a thread of its own when the keyring may be used, so the window
// thread never waits on the Secret Service's first answer.
void start_vault_key_preload();

}  // namespace zolt::accounts
