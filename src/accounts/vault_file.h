// The content of one credential vault file: {v, meta, blob} as pretty JSON, keys in that order.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::accounts {

// The public part of a vault entry, written in this key order: accountId, platform, server, login.
struct CredMeta {
  std::string account_id;
  std::string platform;
  std::string server;
  std::string login;
};

constexpr std::uint32_t kVaultFormatVersion = 2;

// Pretty JSON, two blanks an indent level, UTF-8, no newline after the closing brace.
std::string encode_vault_file(const CredMeta &meta, std::string_view blob_base64);

struct VaultFile {
  std::uint32_t version = 0;
  CredMeta meta;
  std::string blob;  // still base64
};
// A failure's text is the reader's description ("missing field `v`").
using VaultFileRead = Result<VaultFile>;

// `v` (u32), `meta` (all four texts) and `blob` (text) are required, other keys are skipped; the
// object may also come as an array of the three values (and meta as an array of its four). A key
// repeated anywhere, or a number out of range, makes the file unreadable rather than having one
// value silently win.
VaultFileRead decode_vault_file(std::string_view text);

}  // namespace zolt::accounts
