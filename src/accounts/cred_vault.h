// The credential vault: one file per trading account holding its public identity in the clear and
// its password sealed for the current user. Passwords are read back on the native side only.
#pragma once

#include "accounts/vault_file.h"
#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zolt::accounts {

// Letters, digits, "-", "_", "." and ":" stay; every other character becomes one "_".
std::string sanitize_vault_id(std::string_view account_id);

// The 32-byte SHA-256 of the vault's fixed tag and the account id as given (not sanitised).
std::string cred_vault_entropy(std::string_view account_id);

// <app data>/ZOLT/cred, or the setting "vault.dir"; empty when neither gives an absolute folder.
// Not created here.
std::filesystem::path cred_vault_dir();

// <vault folder>/<first 24 hex digits of SHA-256 of the sanitised id>.bin; creates the folder
// (mode 0700). The folder is <app data>/ZOLT/cred, or the setting "vault.dir".
Result<std::filesystem::path> cred_vault_path(std::string_view account_id);

// Seals the password and replaces the account's file. A refused or failed store leaves an
// earlier file byte for byte as it was, and writes a "[cred-vault]" line with its reason to
// standard error. A key file that is there but refused is named in the error with what is wrong.
Status cred_vault_store(const CredMeta &meta, std::string_view password);

// The stored identity and password of an account. The password is wiped when this goes away, and
// a move wipes the one it leaves behind; copy the password out to keep it (a short string moved
// out would leave its characters here, past the reach of the wipe).
struct StoredCredential {
  CredMeta meta;
  std::string password;

  StoredCredential(CredMeta meta, std::string password);
  StoredCredential(StoredCredential &&other) noexcept;
  StoredCredential &operator=(StoredCredential &&other) noexcept;
  StoredCredential(const StoredCredential &) = delete;
  StoredCredential &operator=(const StoredCredential &) = delete;
  ~StoredCredential();
};
using LoadedCredential = Result<StoredCredential>;
LoadedCredential cred_vault_load(std::string_view account_id);

// False also when the path cannot be computed.
bool cred_vault_has(std::string_view account_id);

// Whether a file was removed: false when there was none.
using VaultDeleted = Result<bool>;
VaultDeleted cred_vault_remove(std::string_view account_id);

}  // namespace zolt::accounts
