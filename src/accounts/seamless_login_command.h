// mt_seamless_login: logs an MT4 or MT5 account into the bridge from a server name, an account
// number and a password. It finds the server's access points in the broker directory when the
// caller brought none, takes the password from the vault when the caller left it blank, and after
// a confirmed connection remembers what a later reconnect needs (vault entry, login registry,
// verified session).
#pragma once

#include "accounts/broker_search.h"
#include "app/command.h"
#include "bridge/bridge_result.h"
#include "bridge/bridge_state.h"
#include "bridge/trading_requests.h"

#include <string>
#include <vector>

namespace zolt::accounts {

inline constexpr const char *kNoSavedPassword = "未找到已保存密码，请重新输入交易密码";
inline constexpr const char *kBlankPassword = "密码不能为空";
inline constexpr const char *kLoginTaskFailed = "登录线程异常: ";
inline constexpr std::uint32_t kDefaultConnectTimeoutMs = 60000;
// The member added to a successful login's reply when its password could not be saved: the text.
inline constexpr const char *kVaultSaveErrorKey = "vaultSaveError";

// The account id a login is kept under: its accountId trimmed when not blank, else the reply's
// data.accountId when it is text, else platform, server and login joined by ":" as they came.
std::string seamless_session_key(const bridge::MtAccountLogin &login, const json &reply = json());

// A non-empty onlineAccess list or a non-blank host: the caller chose where to connect.
bool names_endpoints(const bridge::MtAccountLogin &login);

// The access points the login names (its host, with its port when given, and each onlineAccess
// entry) that are not among `known`. A saved password may only go to known ones: those the
// directory gives for the server, and those the credential was saved with.
std::vector<std::string> unknown_endpoints(const bridge::MtAccountLogin &login, const std::vector<std::string> &known);

// The refusal of a login that sends a saved password to an access point the directory does not
// give for its server and that did not log this account in before.
std::string foreign_endpoint_text(const std::string &endpoint);

// The login after its command's trace line: endpoint lookup, time limit, saved password, then the
// connect through the login merge. Blocks; runs on the runtime's pool.
bridge::Reply seamless_login(AppContext &app, bridge::MtAccountLogin login,
                             BrokerSearchCache &cache = broker_search_cache());

// Sends connect_mt5 and, when the bridge confirms the connection, stores the vault entry (with the
// access points it was used with), the registry entry and marks the session verified. The reply
// comes back unchanged, except that a vault entry that could not be stored adds its error text
// under kVaultSaveErrorKey; the login still stands. `password_was_saved`: the password came from
// the vault, not the trader.
bridge::Reply seamless_login_worker(bridge::BridgeState &state, AppHost &host, bridge::MtAccountLogin login,
                                    bool password_was_saved);

Prepared prepare_mt_seamless_login(AppContext &app, const json &args);

}  // namespace zolt::accounts
