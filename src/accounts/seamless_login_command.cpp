#include "accounts/seamless_login_command.h"

#include "accounts/cred_vault.h"
#include "accounts/endpoint_resolution.h"
#include "app/trace.h"
#include "app/unicode_text.h"
#include "bridge/bridge_call.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"
#include "bridge/login_merge.h"
#include "platform/private_file.h"

#include <algorithm>
#include <memory>

namespace zolt::accounts {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kName = "mt_seamless_login";
// A broker login may walk several access points before one answers.
constexpr bridge::Millis kConnectLimit = 300s;

// "host:port" in the form two spellings of one access point share: blanks trimmed, host in lower case.
struct Endpoint {
  std::string host;
  std::optional<std::string> port;
};

Endpoint parse_endpoint(std::string_view spelled) {
  std::string trimmed = text::trim(spelled);
  auto colon = trimmed.rfind(':');
  if (colon == std::string::npos) return {text::ascii_lower(text::trim(trimmed)), std::nullopt};
  return {text::ascii_lower(text::trim(trimmed.substr(0, colon))), text::trim(trimmed.substr(colon + 1))};
}

// A named access point without a port is known when its host is.
bool is_known(const Endpoint &named, const std::vector<Endpoint> &known) {
  return std::any_of(known.begin(), known.end(), [&](const Endpoint &k) {
    return k.host == named.host && (!named.port || !k.port || *k.port == *named.port);
  });
}

// The named access points of a login, as text ("host" or "host:port").
std::vector<std::string> named_endpoints(const bridge::MtAccountLogin &login) {
  std::vector<std::string> out;
  if (login.host && !text::is_blank(*login.host))
    out.push_back(text::trim(*login.host) + (login.port ? ":" + std::to_string(*login.port) : std::string()));
  if (login.online_access)
    for (const std::string &entry : *login.online_access)
      if (!text::is_blank(entry)) out.push_back(text::trim(entry));
  return out;
}

// The access points a credential was saved with live beside its vault file ("<name>.access"), so
// that they outlast the session registry and a restart. The account id inside guards against two
// ids whose vault names coincide.
std::filesystem::path saved_access_path(const std::string &key) {
  auto vault = cred_vault_path(key);
  if (!vault.ok()) return {};
  std::filesystem::path p = vault.value();
  return p.replace_extension(".access");
}

std::vector<std::string> load_saved_access(const std::string &key) {
  std::filesystem::path path = saved_access_path(key);
  if (path.empty() || !platform::file_exists(path)) return {};
  platform::FileContent content = platform::read_owner_only_file(path, 64 * 1024);
  if (!content.ok()) return {};
  json doc = parse_json_or_discarded(content.value());
  if (!doc.is_object() || doc.value("accountId", json()) != json(key)) return {};
  std::vector<std::string> out;
  if (auto it = doc.find("access"); it != doc.end() && it->is_array())
    for (const json &e : *it)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// A new password starts a new list; the saved one keeps what it was used with before.
void save_access(const std::string &key, std::vector<std::string> endpoints, bool password_was_saved) {
  std::filesystem::path path = saved_access_path(key);
  if (path.empty()) return;
  if (password_was_saved)
    for (std::string &earlier : load_saved_access(key))
      if (std::find(endpoints.begin(), endpoints.end(), earlier) == endpoints.end()) endpoints.push_back(earlier);
  (void)platform::replace_private_file(path, dump_json(json{{"accountId", key}, {"access", endpoints}}));
}

// Where this account logged in before: the registry's login for the key and the access points
// saved with its credential.
std::vector<std::string> remembered_endpoints(bridge::BridgeState *state, const std::string &key) {
  std::vector<std::string> out = load_saved_access(key);
  if (!state) return out;
  if (auto earlier = state->logins->find(key)) {
    for (std::string &e : named_endpoints(*earlier)) out.push_back(std::move(e));
    std::fill(earlier->password.begin(), earlier->password.end(), '\0');
  }
  return out;
}

// A saved password goes only to access points that are this server's: those of this account's
// earlier login, or those the directory gives for the server (asked only when the first fall short).
std::optional<std::string> check_saved_password_route(bridge::BridgeState *state, const bridge::MtAccountLogin &login,
                                                      const std::string &key, BrokerSearchCache &cache) {
  std::vector<std::string> known = remembered_endpoints(state, key);
  if (unknown_endpoints(login, known).empty()) return std::nullopt;
  try {
    std::vector<std::string> directory =
        resolve_server_endpoints(login.server, login.platform, login.broker.value_or(""), cache);
    known.insert(known.end(), directory.begin(), directory.end());
  } catch (...) {
    // No directory answer proves nothing: what is still unknown stays refused.
  }
  std::vector<std::string> open = unknown_endpoints(login, known);
  if (open.empty()) return std::nullopt;
  return foreign_endpoint_text(open.front());
}

}  // namespace

std::string seamless_session_key(const bridge::MtAccountLogin &login, const json &reply) {
  // Only who logs in, never the password; the id trimmed of every Unicode blank.
  bridge::MtAccountLogin who;
  if (login.account_id) {
    std::string id = text::trim(*login.account_id);
    if (!id.empty()) who.account_id = std::move(id);
  }
  who.platform = login.platform;
  who.server = login.server;
  who.login = login.login;
  return bridge::login_session_key(who, reply.is_object() ? reply : json::object());
}

bool names_endpoints(const bridge::MtAccountLogin &login) {
  if (login.online_access && !login.online_access->empty()) return true;
  return login.host && !text::is_blank(*login.host);
}

std::vector<std::string> unknown_endpoints(const bridge::MtAccountLogin &login, const std::vector<std::string> &known) {
  std::vector<Endpoint> parsed;
  parsed.reserve(known.size());
  for (const std::string &k : known) parsed.push_back(parse_endpoint(k));
  std::vector<std::string> out;
  for (const std::string &named : named_endpoints(login))
    if (!is_known(parse_endpoint(named), parsed)) out.push_back(named);
  return out;
}

std::string foreign_endpoint_text(const std::string &endpoint) {
  return "接入点 " + endpoint + " 不是该服务器已知的接入点，已保存的密码不会发往该地址，请输入交易密码后再登录";
}

bridge::Reply seamless_login_worker(bridge::BridgeState &state, AppHost &host, bridge::MtAccountLogin login,
                                   bool password_was_saved) {
  bridge::Reply result = bridge::bridge_request(state, host, bridge::connect_request(login), kConnectLimit);
  // Only a connection the bridge confirms is remembered: an answer without connected=true is a
  // failed login and must not leave a password or a replayable login behind. A live session
  // answers for a login only with the password that opened it (the login merge sends any other to
  // the bridge), so what is stored here is always a password the bridge accepted.
  if (!result.ok() || !bridge::confirmed_connected(result.value())) return result;
  json *reply = &result.value();
  const std::string key = seamless_session_key(login, *reply);
  // A vault that cannot store does not undo a login that worked, but the trader is told that the
  // password was not kept, rather than finding out at the next login.
  Status saved = cred_vault_store(CredMeta{key, login.platform, login.server, login.login}, login.password);
  if (saved.ok())
    save_access(key, named_endpoints(login), password_was_saved);
  else
    (*reply)[kVaultSaveErrorKey] = saved.error();
  login.account_id = key;
  state.logins->remember(key, std::move(login));
  bridge::mark_session_verified(state, key);
  bridge::clear_tombstone(state, key);
  return result;
}

bridge::Reply seamless_login(AppContext &app, bridge::MtAccountLogin login, BrokerSearchCache &cache) {
  auto state = bridge::bridge_state_of(app);
  const bool caller_chose_endpoints = names_endpoints(login);
  if (!caller_chose_endpoints) {
    // Without matches the bridge is asked anyway, with what the login holds.
    try {
      std::vector<std::string> found =
          resolve_server_endpoints(login.server, login.platform, login.broker.value_or(""), cache);
      if (!found.empty()) login.online_access = std::move(found);
    } catch (...) {
    }
  }
  if (!login.timeout_ms) login.timeout_ms = kDefaultConnectTimeoutMs;
  const std::string key = seamless_session_key(login);

  const bool password_was_saved = text::is_blank(login.password);
  if (password_was_saved) {
    LoadedCredential saved = cred_vault_load(key);
    if (!saved.ok()) return Failure{kNoSavedPassword};
    login.password = saved->password;  // a copy: the one loaded is wiped here
    if (text::is_blank(login.password)) return Failure{kBlankPassword};
    if (caller_chose_endpoints) {
      if (auto refused = check_saved_password_route(state.get(), login, key, cache)) return Failure{*refused};
    }
  }

  if (!state) return Failure{"Bridge 未初始化"};
  try {
    return seamless_login_worker(*state, app.host, std::move(login), password_was_saved);
  } catch (const std::exception &e) {
    return Failure{std::string(kLoginTaskFailed) + e.what()};
  } catch (...) {
    return Failure{std::string(kLoginTaskFailed) + "unknown failure"};
  }
}

Prepared prepare_mt_seamless_login(AppContext &app, const json &args) {
  ArgReader r(kName, args);
  auto login = r.record<bridge::MtAccountLogin>("account", bridge::decode_mt_account_login);
  if (r.failed()) return r.rejection();
  auto trace = std::make_shared<CommandTraceGuard>(kName, login->platform + ":" + login->server + ":" + login->login);
  // Shared so that copies of the body hold one login (and one password).
  auto held = std::make_shared<bridge::MtAccountLogin>(std::move(*login));
  return CommandBody([&app, trace, held](Responder reply) {
    bridge::answer(reply, seamless_login(app, std::move(*held)));
  });
}

}  // namespace zolt::accounts
