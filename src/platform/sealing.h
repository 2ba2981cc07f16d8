// Secrets sealed for the current user, where other systems offer their own data protection:
// AES-256-GCM under the user's master key (master_key.h).
//
// A sealed blob is "Z", the format 1, the key source, a random 12-byte nonce, the ciphertext and
// the 16-byte tag. The first three bytes and the caller's associated data (what the secret belongs
// to, such as an account) are authenticated, so a blob opens only under the key that sealed it,
// for the same associated data, with not one bit changed. The recorded source decides which key
// opens it: a blob sealed with the keyring's key never falls back to the key file.
#pragma once

#include "platform/master_key.h"

#include <optional>
#include <string>
#include <string_view>

namespace zolt::platform {

// The blob; a failure says why sealing failed, with the key file's fault when it was refused.
using Sealed = Result<std::string, KeyFailure>;
// The secret; a failure says why the blob did not open, with the key file's fault when it was refused.
using Unsealed = Result<SecretBytes, KeyFailure>;

// With the key of `config`'s sealing source.
Sealed seal_for_user(std::string_view plain, std::string_view associated, const MasterKeyConfig &config);
// With the key of the source the blob records (the key file's path from `config`).
Unsealed unseal_for_user(std::string_view sealed, std::string_view associated, const MasterKeyConfig &config);

// The same with a given key; `source` is only recorded.
Sealed seal_with_key(const SecretBytes &key, KeySource source, std::string_view plain, std::string_view associated);
Unsealed unseal_with_key(const SecretBytes &key, std::string_view sealed, std::string_view associated);

// The source a blob says sealed it; nullopt when it is no blob of this format.
std::optional<KeySource> sealed_key_source(std::string_view sealed);

}  // namespace zolt::platform
