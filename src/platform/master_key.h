// The per-user master key that seals the terminal's secrets. It lives in the desktop's Secret
// Service (libsecret) when one answers, else in a key file only this user can read.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::platform {

// Bytes that are wiped when they go away, so keys and opened secrets do not linger in freed
// memory. Fixed size once made (no growth, hence no stray copies), move-only.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  SecretBytes(const void *data, std::size_t size);
  ~SecretBytes();
  SecretBytes(SecretBytes &&other) noexcept;
  SecretBytes &operator=(SecretBytes &&other) noexcept;
  SecretBytes(const SecretBytes &) = delete;
  SecretBytes &operator=(const SecretBytes &) = delete;

  unsigned char *data() { return bytes_.data(); }
  const unsigned char *data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::string_view view() const {
    return {reinterpret_cast<const char *>(bytes_.data()), bytes_.size()};
  }
  SecretBytes copy() const { return SecretBytes(bytes_.data(), bytes_.size()); }

 private:
  void wipe();
  std::vector<unsigned char> bytes_;
};

// Overwrites a string's characters in place (a password once it has been sealed).
void wipe_string(std::string &text);

// Where a master key is kept. The values are written into every sealed blob: never renumber.
enum class KeySource : std::uint8_t { File = 1, Keyring = 2 };

constexpr std::size_t kMasterKeySize = 32;

struct MasterKeyConfig {
  // The source new seals use; nullopt: the keyring when a Secret Service answers, else the file.
  std::optional<KeySource> source;
  std::filesystem::path key_file;
};

// Why an existing key file was refused, with what was found, so that the user can be told what
// to fix (a key file loosened to 0644 is not a lost key). The field its kind names is the one
// that holds what was found.
struct KeyFileFault {
  enum class Kind { NotRegular, OtherOwner, OpenToOthers, WrongSize };
  Kind kind;
  std::filesystem::path path;
  unsigned mode = 0;        // permission bits (OpenToOthers)
  unsigned uid = 0;         // the owner (OtherOwner)
  std::uintmax_t size = 0;  // bytes (WrongSize)
};

// Why there is no key (or the sealing that needed it failed); the key file's fault rides along.
struct KeyFailure : Failure {
  std::optional<KeyFileFault> key_file_fault = std::nullopt;  // set when the key file is there but refused
};
// kMasterKeySize bytes.
using MasterKey = Result<SecretBytes, KeyFailure>;

// The key file at `path`, made when absent: 32 random bytes, created exclusively with mode 0600
// in a folder of mode 0700. An existing file is used only when it is a regular file of this user
// closed to everyone else and exactly 32 bytes long; otherwise the failure's `key_file_fault` says why.
MasterKey file_master_key(const std::filesystem::path &path);

// The key in the Secret Service, made there when absent. Loaded once per process; later calls get
// a copy or the same failure. A call while the load runs elsewhere waits for it (at most 10 s,
// since the Secret Service may wait on the user's unlock prompt).
MasterKey keyring_master_key();

// Starts the Secret Service load on a thread of its own and returns at once: its calls may block
// indefinitely and must not run on the window thread.
void preload_keyring_master_key();

// False when no Secret Service answers at all (no session bus, nothing serving it, or built
// without libsecret). Loads the key when that has not happened yet.
bool keyring_reachable();

MasterKey master_key(KeySource source, const MasterKeyConfig &config);
KeySource sealing_source(const MasterKeyConfig &config);

}  // namespace zolt::platform
