// How the vault seals a password: the user's master key from the settings, the vault's error
// texts, and the early load of the keyring key.
#pragma once

#include "base/result.h"
#include "platform/master_key.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zolt::accounts {

inline constexpr const char *kProtectFailed = "DPAPI CryptProtectData 失败";
inline constexpr const char *kUnprotectFailed = "DPAPI CryptUnprotectData 失败（可能换机或换用户）";

// The master key settings; a failure names the setting that names no key source.
using VaultKeyConfig = Result<platform::MasterKeyConfig>;

// "vault.key_source": "file" or "keyring" (unset: the keyring when a Secret Service answers, else
// the file); "vault.key_file": the key file (vault_key_file()).
VaultKeyConfig vault_key_config();
// "vault.key_file", default <app data>/master.key. Opening needs only this: a blob names its own
// key source.
std::filesystem::path vault_key_file();

// Its text is what the user is told: what is wrong with the key file and that the password was
// not saved, or else kProtectFailed.
struct SealFailure : Failure {
  std::string cause;  // the sealing layer's own reason, for the log, when the text does not say it
};
// The sealed blob.
using Protected = Result<std::string, SealFailure>;
// The password's bytes; the failure's text says what is wrong with the key file, or else kUnprotectFailed.
using Unprotected = Result<platform::SecretBytes>;

// "密钥文件 {path} 权限为 0644，须为 0600" and the like, then "，" and `outcome`.
std::string key_file_fault_text(const platform::KeyFileFault &fault, std::string_view outcome);

// Sealed for the current user with `entropy` bound in: a blob opens only with the same entropy.
Protected seal_secret(std::string_view bytes, std::string_view entropy);
Unprotected unseal_secret(std::string_view sealed, std::string_view entropy);

// Loads the keyring key on a thread of its own when the keyring may be used, so the window
// thread never waits on the Secret Service's first answer.
void start_vault_key_preload();

}  // namespace zolt::accounts
