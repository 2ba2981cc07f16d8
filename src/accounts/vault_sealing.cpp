/*
 * Joins the vault's settings to the platform's sealing layer and turns its failures into texts for
 * the user. Sealing needs a valid key source setting, while opening takes only the key file path.
 * A refused key file is described in detail in both directions; other failures get a general text.
 */
#include "accounts/vault_sealing.h"

#include "app/settings.h"
#include "platform/known_folders.h"
#include "platform/sealing.h"
#include "platform/user_id.h"

#include <cstdio>

namespace zolt::accounts {

std::filesystem::path vault_key_file() {
  auto file = setting("vault.key_file");
  // An empty setting counts as unset.
  return file && !file->empty() ? std::filesystem::path(*file) : platform::app_data_dir() / "master.key";
}

VaultKeyConfig vault_key_config() {
  platform::MasterKeyConfig out;
  // When unset, the source keeps MasterKeyConfig's default. Any other text, even an empty one, is
  // an error and does not fall back.
  if (auto source = setting("vault.key_source")) {
    if (*source == "file")
      out.source = platform::KeySource::File;
    else if (*source == "keyring")
      out.source = platform::KeySource::Keyring;
    else
      return Failure{"vault.key_source must be \"file\" or \"keyring\""};
  }
  out.key_file = vault_key_file();
  return out;
}

std::string key_file_fault_text(const platform::KeyFileFault &fault, std::string_view outcome) {
  using Kind = platform::KeyFileFault::Kind;
  std::string text = "密钥文件 " + fault.path.string();
  switch (fault.kind) {
    case Kind::OpenToOthers: {
      char mode[8];
      // Octal, padded to four digits: mode bits 0644 print as "0644".
      std::snprintf(mode, sizeof mode, "%04o", fault.mode);
      text += std::string(" 权限为 ") + mode + "，须为 0600";
      break;
    }
    case Kind::OtherOwner:
      text += " 属于其他用户（uid " + std::to_string(fault.uid) + "），须属于当前用户（uid " +
              std::to_string(platform::current_user_id()) + "）";
      break;
    case Kind::WrongSize:
      text += " 大小为 " + std::to_string(fault.size) + " 字节，须为 " + std::to_string(platform::kMasterKeySize) +
              " 字节";
      break;
    case Kind::NotRegular: text += " 不是普通文件"; break;
  }
  return text + "，" + std::string(outcome);
}

Protected seal_secret(std::string_view bytes, std::string_view entropy) {
  VaultKeyConfig key = vault_key_config();
  // Stops before sealing, so a misspelt source never leads to a password sealed under some other
  // key. The user sees the general text and the setting's fault goes into cause.
  if (!key.ok()) return SealFailure{{kProtectFailed}, key.error()};
  platform::Sealed sealed = platform::seal_for_user(bytes, entropy, *key);
  if (!sealed.ok()) {
    // A key file that is there but refused is the user's to mend: say which file and what is wrong.
    if (const auto &fault = sealed.failure().key_file_fault)
      return SealFailure{{key_file_fault_text(*fault, "密码未保存")}, {}};
    return SealFailure{{kProtectFailed}, sealed.error()};
  }
  return std::move(sealed).value();
}

Unprotected unseal_secret(std::string_view sealed, std::string_view entropy) {
  // The blob names its own key source, so a key_source setting that cannot seal can still open.
  platform::Unsealed opened = platform::unseal_for_user(sealed, entropy, {std::nullopt, vault_key_file()});
  if (!opened.ok()) {
    // Not "another machine or user": the key is right there, only refused.
    if (const auto &fault = opened.failure().key_file_fault)
      return Failure{key_file_fault_text(*fault, "无法读取已保存密码")};
    return Failure{kUnprotectFailed};
  }
  return std::move(opened).value();
}

void start_vault_key_preload() {
  VaultKeyConfig key = vault_key_config();
  // Only a valid "file" setting skips the preload. An invalid one still loads the keyring key,
  // since blobs sealed with it can be opened regardless of that setting.
  if (key.ok() && key->source == platform::KeySource::File) return;
  platform::preload_keyring_master_key();
}

}  // namespace zolt::accounts
