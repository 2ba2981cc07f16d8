// What a reconnect knows of an account besides the login registry: the password kept in the
// credential vault and the access points of the account's trade server. The accounts area supplies
// it (accounts/vault_login_source.h) and the setup hands it to the bridge, so the bridge never
// reaches up into the accounts area.
#pragma once

#include "bridge/bridge_result.h"

#include <string>
#include <vector>

namespace zolt::bridge {

class SavedLoginSource {
 public:
  virtual ~SavedLoginSource() = default;
  // The vault's password for the account id, or its error text.
  virtual Result<std::string> load_password(const std::string &account_id) = 0;
  // "host:port" access points of a server; empty when nothing matched. Blocks; may throw.
  virtual std::vector<std::string> resolve_endpoints(const std::string &server, const std::string &platform,
                                                     const std::string &broker) = 0;
};

}  // namespace zolt::bridge
