// What a reconnect knows of an account besides the login registry: the password kept in the
// credential vault and the access points of the account's trade server.
#pragma once

#include "bridge/bridge_result.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zolt::bridge {

class SavedLoginSource {
 public:
  virtual ~SavedLoginSource() = default;
  // The vault's password for the account id, or its error text.
  virtual std::variant<std::string, Failure> load_password(const std::string &account_id) = 0;
  // "host:port" access points of a server; empty when nothing matched. Blocks; may throw.
  virtual std::vector<std::string> resolve_endpoints(const std::string &server, const std::string &platform,
                                                     const std::string &broker) = 0;
};

// The credential vault and the broker endpoint matching of the accounts area.
std::shared_ptr<SavedLoginSource> default_saved_login_source();

}  // namespace zolt::bridge
