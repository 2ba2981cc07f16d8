/*
 * Finds or makes the 32-byte master key, in an owner-only file or in the Secret Service, and hands
 * it out in a buffer that is wiped on destruction. The file route goes to disk on each call. The
 * keyring route loads once per process into a shared state guarded by a mutex; the load runs on
 * the preload's detached thread or on the first caller that needs it, while others wait on a
 * condition variable. When no source is configured, the choice between the two rests on that same
 * load, so it may block too.
 */
#include "platform/master_key.h"

#include "platform/private_file.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef ZOLT_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace zolt::platform {

// ------------------------------------------------------------------ SecretBytes

SecretBytes::SecretBytes(std::size_t size) : bytes_(size) {}
SecretBytes::SecretBytes(const void *data, std::size_t size)
    : bytes_(static_cast<const unsigned char *>(data), static_cast<const unsigned char *>(data) + size) {}
SecretBytes::~SecretBytes() { wipe(); }
SecretBytes::SecretBytes(SecretBytes &&other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept {
  if (this != &other) {
    // The old bytes are cleansed first, because the vector's move assignment gives up the old
    // buffer without clearing it.
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}
void SecretBytes::wipe() {
  // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
  // away.
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

void wipe_string(std::string &text) {
  // Cleansing must come before clear(), which sets the size to zero and would leave nothing to
  // overwrite.
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

namespace {

// An empty result means that the random generator failed; callers must test empty() before they
// store or return the key.
SecretBytes random_key() {
  SecretBytes key(kMasterKeySize);
  if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1) return {};
  return key;
}

KeyFailure key_failure(std::string text) { return {{std::move(text)}}; }

// ------------------------------------------------------------------ key file

KeyFileFault::Kind fault_kind(FileRefusal::Kind kind) {
  switch (kind) {
    case FileRefusal::Kind::NotRegular: return KeyFileFault::Kind::NotRegular;
    case FileRefusal::Kind::OtherOwner: return KeyFileFault::Kind::OtherOwner;
    case FileRefusal::Kind::OpenToOthers: return KeyFileFault::Kind::OpenToOthers;
    // A file above the read limit cannot be 32 bytes long, so callers see it as a wrong size.
    case FileRefusal::Kind::TooLarge: return KeyFileFault::Kind::WrongSize;
  }
  return KeyFileFault::Kind::NotRegular;
}

MasterKey read_key_file(const std::filesystem::path &path) {
  // The limit lies well above the key size, so a file of 33 or 64 bytes is still read and reported
  // below with its exact length.
  FileContent content = read_owner_only_file(path, 4096);
  if (!content.ok()) {
    KeyFailure out = key_failure("key file " + path.string() + ": " + content.error());
    // A refusal exists only when the file was opened or found to be a link and then rejected; a
    // plain open or read error leaves key_file_fault unset.
    if (const auto &r = content.failure().refusal)
      out.key_file_fault = KeyFileFault{fault_kind(r->kind), path, r->mode, r->uid, r->size};
    return out;
  }
  std::string &bytes = content.value();
  if (bytes.size() != kMasterKeySize) {
    KeyFailure out = key_failure("key file " + path.string() + ": " + std::to_string(bytes.size()) +
                                 " bytes, expected " + std::to_string(kMasterKeySize));
    out.key_file_fault = KeyFileFault{KeyFileFault::Kind::WrongSize, path, 0, 0, bytes.size()};
    wipe_string(bytes);
    return out;
  }
  SecretBytes key(bytes.data(), bytes.size());
  // The string is an ordinary heap copy of the key, so it is wiped as soon as the SecretBytes
  // holds the bytes.
  wipe_string(bytes);
  return key;
}

// ------------------------------------------------------------------ Secret Service

#ifdef ZOLT_HAVE_LIBSECRET
const SecretSchema &master_key_schema() {
  static const SecretSchema schema = [] {
    // Zeroing the struct leaves the name after the last attribute null, which is how libsecret
    // finds the end of the list.
    SecretSchema s{};
    s.name = "com.zolt.trading.terminal.MasterKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "purpose";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return schema;
}

// Copies the message before g_clear_error frees it. The clearing also resets the caller's pointer
// to null, so the same variable can be passed to the next GLib call.
std::string take_error(GError *&error, const char *fallback) {
  std::string text = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

// The item's text is the key in hexadecimal: Secret Service values are texts.
MasterKey key_from_hex(std::string_view hex) {
  if (hex.size() != 2 * kMasterKeySize) return key_failure("keyring item is not a master key");
  SecretBytes key(kMasterKeySize);
  // Accepts lowercase digits only, matching what load_keyring_key writes; an uppercase digit makes
  // the whole item invalid.
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < kMasterKeySize; ++i) {
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return key_failure("keyring item is not a master key");
    // For the pair "a7", hi is 10 and lo is 7, giving 10 * 16 + 7 = 167.
    key.data()[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return key;
}

struct KeyringLoad {
  MasterKey key = key_failure("master key not loaded");
  bool reachable = true;
};

// Looks the key up and, when there is none, stores a fresh one. `reachable` is false only when the
// session cannot be opened; a failed lookup or store still counts as reachable, so the caller does
// not take the keyring for absent.
KeyringLoad load_keyring_key() {
  GError *error = nullptr;
  // Opening a session is a real exchange with the service: it fails when nothing serves it.
  SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return {key_failure("no Secret Service: " + take_error(error, "unavailable")), false};
  GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char *>("purpose"), const_cast<char *>("vault-master-key"));

  // Has three outcomes: a key, a failure, or nullopt for no item. Keeping failure apart from
  // nullopt matters, since only nullopt leads to storing a new key; an error taken for absence
  // could replace the key that existing seals depend on.
  auto lookup = [&]() -> std::optional<MasterKey> {
    SecretValue *value = secret_service_lookup_sync(service, &master_key_schema(), attributes, nullptr, &error);
    if (!value) {
      if (error) return key_failure("Secret Service lookup: " + take_error(error, "failed"));
      return std::nullopt;  // no item yet
    }
    gsize length = 0;
    const gchar *text = secret_value_get(value, &length);
    // The view points into the value's memory, so decoding has to finish before the unref.
    MasterKey key = key_from_hex(std::string_view(text, length));
    secret_value_unref(value);  // the value's memory is libsecret's own wiped storage
    return key;
  };

  std::optional<MasterKey> found = lookup();
  if (!found) {
    SecretBytes fresh = random_key();
    if (fresh.empty()) {
      found = key_failure("no random bytes for a master key");
    } else {
      static const char kHex[] = "0123456789abcdef";
      SecretBytes hex(2 * kMasterKeySize);
      for (std::size_t i = 0; i < kMasterKeySize; ++i) {
        // The high half goes first, as key_from_hex expects: byte 0xa7 becomes 'a' (index 10) and
        // then '7'.
        hex.data()[2 * i] = static_cast<unsigned char>(kHex[fresh.data()[i] >> 4]);
        hex.data()[2 * i + 1] = static_cast<unsigned char>(kHex[fresh.data()[i] & 15]);
      }
      SecretValue *value = secret_value_new(reinterpret_cast<const gchar *>(hex.data()),
                                            static_cast<gssize>(hex.size()), "text/plain");
      gboolean stored = secret_service_store_sync(service, &master_key_schema(), attributes,
                                                  SECRET_COLLECTION_DEFAULT, "ZOLT terminal master key",
                                                  value, nullptr, &error);
      secret_value_unref(value);
      if (!stored) {
        found = key_failure("Secret Service store: " + take_error(error, "failed"));
      } else {
        // Read back what is stored: another instance may have stored its key at the same time,
        // and the one that stays is the one every seal must use.
        found = lookup();
        if (!found) found = key_failure("Secret Service lost the stored master key");
      }
    }
  }
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return {std::move(*found), true};
}
#else
struct KeyringLoad {
  MasterKey key = key_failure("master key not loaded");
  bool reachable = true;
};
KeyringLoad load_keyring_key() { return {key_failure("no Secret Service: built without libsecret"), false}; }
#endif

// The one load per process. Never destroyed: a preload thread may still be waiting on the
// Secret Service when the process exits.
struct KeyringState {
  // Moves from NotStarted through Loading to Done and never back. `result` may be read only under
  // `mu` once the phase is Done.
  enum class Phase { NotStarted, Loading, Done } phase = Phase::NotStarted;
  std::mutex mu;
  std::condition_variable done;
  KeyringLoad result;
};

KeyringState &keyring_state() {
  static KeyringState *state = new KeyringState;
  return *state;
}

void run_keyring_load() {
  // The load runs before the mutex is taken; holding it here would block waiters on the lock
  // itself and defeat their time limit.
  KeyringLoad loaded = load_keyring_key();
  KeyringState &s = keyring_state();
  std::lock_guard lock(s.mu);
  s.result = std::move(loaded);
  s.phase = KeyringState::Phase::Done;
  s.done.notify_all();
}

// Waits for the load (running it here when nobody started it); false when it is still running
// after the wait limit.
bool await_keyring_load(std::unique_lock<std::mutex> &lock) {
  KeyringState &s = keyring_state();
  if (s.phase == KeyringState::Phase::NotStarted) {
    // The phase changes before the lock is released, so a second caller arriving during the load
    // waits instead of starting another. The lock must be held on entry and is held again on
    // return.
    s.phase = KeyringState::Phase::Loading;
    lock.unlock();
    run_keyring_load();
    lock.lock();
  }
  // The predicate is tested before sleeping, so a finished load returns at once and a spurious
  // wakeup does no harm.
  return s.done.wait_for(lock, std::chrono::seconds(10), [&] { return s.phase == KeyringState::Phase::Done; });
}

}  // namespace

MasterKey file_master_key(const std::filesystem::path &path) {
  if (path.empty() || !path.has_filename()) return key_failure("no key file path");
  // A dangling symbolic link counts as absent here, but the later hard link then finds the name
  // taken, and read_key_file refuses the link.
  if (file_exists(path)) return read_key_file(path);
  if (Status dir = make_private_dir(path.parent_path()); !dir.ok())
    return key_failure("key folder " + path.parent_path().string() + ": " + dir.error());
  SecretBytes fresh = random_key();
  if (fresh.empty()) return key_failure("no random bytes for a master key");
  bool created = false;
  if (Status made = create_private_file_once(path, fresh.view(), created); !made.ok())
    return key_failure("key file " + path.string() + ": " + made.error());
  // Another process may have published its key first: then that one is the key.
  if (!created) return read_key_file(path);
  return fresh;
}

MasterKey keyring_master_key() {
  KeyringState &s = keyring_state();
  std::unique_lock lock(s.mu);
  if (!await_keyring_load(lock)) return key_failure("Secret Service did not answer in time");
  if (!s.result.key.ok()) return key_failure(s.result.key.error());
  // The shared result stays in place for later callers, so a copy is handed out rather than the
  // key moved from it.
  return s.result.key->copy();
}

void preload_keyring_master_key() {
  KeyringState &s = keyring_state();
  {
    std::lock_guard lock(s.mu);
    // Test and change happen under one lock, so repeated calls start a single thread, and a caller
    // that arrives before that thread runs already sees Loading and waits.
    if (s.phase != KeyringState::Phase::NotStarted) return;
    s.phase = KeyringState::Phase::Loading;
  }
  std::thread(run_keyring_load).detach();
}

bool keyring_reachable() {
  KeyringState &s = keyring_state();
  std::unique_lock lock(s.mu);
  // Still waiting on the service means that it answered: it is asking the user.
  if (!await_keyring_load(lock)) return true;
  return s.result.reachable;
}

MasterKey master_key(KeySource source, const MasterKeyConfig &config) {
  switch (source) {
    case KeySource::File: return file_master_key(config.key_file);
    case KeySource::Keyring: return keyring_master_key();
  }
  return key_failure("unknown key source");
}

// A configured source wins without touching the keyring. Otherwise a service that answers but
// yields no key still selects Keyring, so sealing then fails instead of moving quietly to the
// file.
KeySource sealing_source(const MasterKeyConfig &config) {
  if (config.source) return *config.source;
  return keyring_reachable() ? KeySource::Keyring : KeySource::File;
}

}  // namespace zolt::platform
