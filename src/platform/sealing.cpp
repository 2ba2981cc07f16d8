/*
 * Seals a secret into one self-describing byte string with AES-256-GCM and opens it again. The
 * user-level pair settles on a key source, loads that master key and hands over to the key-level
 * pair, which lays out or takes apart header, nonce, ciphertext and tag. On opening, the source is
 * read from the header before a key is loaded, because it decides which key to ask for. Both
 * directions must feed OpenSSL the same associated bytes in the same order, or the tag check
 * fails.
 */
#include "platform/sealing.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace zolt::platform {
namespace {

constexpr unsigned char kMagic = 'Z';
constexpr unsigned char kFormat = 1;
// Magic, format and source take one byte each. With nonce and tag a blob is 31 bytes longer than
// its secret: 5 bytes seal to 36.
constexpr std::size_t kHeaderSize = 3;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// May hold null when allocation fails; both users test it as the first term of their `ok` chain.
CipherCtx new_ctx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

KeyFailure refused(std::string text) { return {{std::move(text)}}; }

const unsigned char *bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// The header and the caller's context go in as associated data, header first.
bool add_associated(EVP_CIPHER_CTX *ctx, std::string_view header, std::string_view associated) {
  int n = 0;
  // A null output pointer makes EVP take the bytes as associated data, authenticated but not
  // encrypted.
  if (EVP_CipherUpdate(ctx, nullptr, &n, bytes_of(header), static_cast<int>(header.size())) != 1) return false;
  if (!associated.empty() &&
      EVP_CipherUpdate(ctx, nullptr, &n, bytes_of(associated), static_cast<int>(associated.size())) != 1)
    return false;
  return true;
}

bool valid_source(unsigned char b) {
  return b == static_cast<unsigned char>(KeySource::File) || b == static_cast<unsigned char>(KeySource::Keyring);
}

}  // namespace

std::optional<KeySource> sealed_key_source(std::string_view sealed) {
  // An empty secret still makes a 31-byte blob, so anything shorter is turned away before its
  // bytes are indexed.
  if (sealed.size() < kHeaderSize + kNonceSize + kTagSize) return std::nullopt;
  auto b = bytes_of(sealed);
  if (b[0] != kMagic || b[1] != kFormat || !valid_source(b[2])) return std::nullopt;
  return static_cast<KeySource>(b[2]);
}

Sealed seal_with_key(const SecretBytes &key, KeySource source, std::string_view plain, std::string_view associated) {
  if (key.size() != kMasterKeySize) return refused("master key has the wrong size");
  // EVP takes lengths as int; the limit of 1073741824 bytes still fits, so the casts below cannot
  // overflow.
  if (plain.size() > (1u << 30) || associated.size() > (1u << 30)) return refused("secret too large");
  std::string out;
  out.resize(kHeaderSize + kNonceSize + plain.size() + kTagSize);
  auto *o = reinterpret_cast<unsigned char *>(out.data());
  o[0] = kMagic;
  o[1] = kFormat;
  o[2] = static_cast<unsigned char>(source);
  unsigned char *nonce = o + kHeaderSize;
  unsigned char *cipher = nonce + kNonceSize;
  // GCM must not use a nonce twice under one key, so each seal draws a new one and equal secrets
  // give different blobs.
  if (RAND_bytes(nonce, kNonceSize) != 1) return refused("no random bytes for a nonce");

  CipherCtx ctx = new_ctx();
  int n = 0, tail = 0;
  // The cipher is set first without a key, so that the nonce length is known before the nonce is
  // supplied. GCM output is as long as its input, which is why the tag belongs exactly at cipher +
  // plain.size().
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
            add_associated(ctx.get(), std::string_view(out.data(), kHeaderSize), associated) &&
            EVP_EncryptUpdate(ctx.get(), cipher, &n, bytes_of(plain), static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), cipher + n, &tail) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
  if (!ok) return refused("AES-256-GCM encryption failed");
  return out;
}

Unsealed unseal_with_key(const SecretBytes &key, std::string_view sealed, std::string_view associated) {
  if (!sealed_key_source(sealed)) return refused("not a sealed blob");
  if (key.size() != kMasterKeySize) return refused("master key has the wrong size");
  auto b = bytes_of(sealed);
  const unsigned char *nonce = b + kHeaderSize;
  const unsigned char *cipher = nonce + kNonceSize;
  // Cannot wrap around, since sealed_key_source has required at least 31 bytes; a 36-byte blob
  // leaves 5 here.
  const std::size_t cipher_size = sealed.size() - kHeaderSize - kNonceSize - kTagSize;
  const unsigned char *tag = cipher + cipher_size;

  SecretBytes plain(cipher_size);
  CipherCtx ctx = new_ctx();
  int n = 0, tail = 0;
  // The expected tag has to be set before the final step, which does the comparison; until that
  // succeeds the decrypted bytes are unverified.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
            add_associated(ctx.get(), sealed.substr(0, kHeaderSize), associated) &&
            EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher, static_cast<int>(cipher_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, const_cast<unsigned char *>(tag)) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) == 1;
  // A failed tag check leaves unauthenticated bytes in `plain`; they are wiped with it.
  if (!ok) return refused("authentication failed (other key, other context or changed bytes)");
  return plain;
}

Sealed seal_for_user(std::string_view plain, std::string_view associated, const MasterKeyConfig &config) {
  // One value both selects the key and goes into the header, so the blob names the source that
  // really sealed it.
  KeySource source = sealing_source(config);
  MasterKey key = master_key(source, config);
  if (!key.ok()) return key.failure();
  return seal_with_key(*key, source, plain, associated);
}

Unsealed unseal_for_user(std::string_view sealed, std::string_view associated, const MasterKeyConfig &config) {
  std::optional<KeySource> source = sealed_key_source(sealed);
  if (!source) return refused("not a sealed blob");
  // The source byte is not yet authenticated here. If it was changed to the other valid source,
  // the tag check still fails, because the header is part of the associated data.
  MasterKey key = master_key(*source, config);
  if (!key.ok()) return key.failure();
  return unseal_with_key(*key, sealed, associated);
}

}  // namespace zolt::platform
