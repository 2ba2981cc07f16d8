/*
 * Adapts the credential vault and the endpoint lookup to the interface a reconnect uses. Both
 * calls do their work on the calling thread.
 */
#include "accounts/vault_login_source.h"

#include "accounts/cred_vault.h"
#include "accounts/endpoint_resolution.h"

namespace zolt::accounts {
namespace {

class VaultLoginSource final : public bridge::SavedLoginSource {
 public:
  Result<std::string> load_password(const std::string &account_id) override {
    LoadedCredential loaded = cred_vault_load(account_id);
    // The vault's error text is passed on unchanged.
    if (!loaded.ok()) return Failure{loaded.error()};
    return loaded->password;  // a copy: the one loaded is wiped here
  }

  std::vector<std::string> resolve_endpoints(const std::string &server, const std::string &platform,
                                             const std::string &broker) override {
    auto endpoints = run_endpoint_resolution_blocking(server, platform, broker);
    // A lookup without a result becomes an empty list, so the caller cannot tell it from a lookup
    // that found nothing.
    return endpoints ? std::move(*endpoints) : std::vector<std::string>{};
  }
};

}  // namespace

std::shared_ptr<bridge::SavedLoginSource> vault_login_source() { return std::make_shared<VaultLoginSource>(); }

}  // namespace zolt::accounts
