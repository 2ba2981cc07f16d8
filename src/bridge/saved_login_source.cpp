#include "bridge/saved_login_source.h"

// The accounts area supplies the vault and the endpoint matching; a tree without them still builds
// and a reconnect then simply finds no saved password.
#if __has_include("accounts/cred_vault.h") && __has_include("accounts/endpoint_resolution.h")
#include "accounts/cred_vault.h"
#include "accounts/endpoint_resolution.h"
#define ZOLT_BRIDGE_HAS_VAULT 1
#endif

namespace zolt::bridge {
namespace {

class VaultLoginSource final : public SavedLoginSource {
 public:
  std::variant<std::string, Failure> load_password(const std::string &account_id) override {
#ifdef ZOLT_BRIDGE_HAS_VAULT
    accounts::LoadedCredential loaded = accounts::cred_vault_load(account_id);
    if (!loaded.ok()) return Failure{loaded.error};
    return std::move(loaded.password);
#else
    return Failure{"credential vault not built in"};
#endif
  }

  std::vector<std::string> resolve_endpoints(const std::string &server, const std::string &platform,
                                             const std::string &broker) override {
#ifdef ZOLT_BRIDGE_HAS_VAULT
    auto endpoints = accounts::run_endpoint_resolution_blocking(server, platform, broker);
    return endpoints ? std::move(*endpoints) : std::vector<std::string>{};
#else
    return {};
#endif
  }
};

}  // namespace

std::shared_ptr<SavedLoginSource> default_saved_login_source() { return std::make_shared<VaultLoginSource>(); }

}  // namespace zolt::bridge
