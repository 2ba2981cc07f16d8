// A bridge child that answers each operation with a reply scripted by the test and writes down
// every line it receives: for the login cases the stand-in never produces (ok without
// connected=true, another account id) and for the exact fields a login sends.
#pragma once

#include "accounts/vault_login_source.h"
#include "bridge/bridge_setup.h"
#include "fakes/fake_host.h"
#include "trading/stand_in_bridge.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolt::testing {

class ScriptedBridge {
 public:
  ScriptedBridge() {
    fs::path exe = root_.path / "ZOLTcore" / "ZOLTcore";
    fs::create_directories(exe.parent_path() / "replies");
    // Request ids are "r" and digits, and operation names plain snake_case, so sed finds both.
    std::ofstream(exe) << R"SH(#!/bin/sh
cd "$(dirname "$0")" || exit 1
while IFS= read -r line; do
  printf '%s\n' "$line" >> received.log
  id=$(printf '%s' "$line" | sed -n 's/.*"id":"\(r[0-9]*\)".*/\1/p')
  type=$(printf '%s' "$line" | sed -n 's/.*"type":"\([a-z_0-9]*\)".*/\1/p')
  if [ -f "replies/$type" ]; then body=$(cat "replies/$type"); else body='"ok":true,"data":{"sessions":[]}'; fi
  printf '{"id":"%s",%s}\n' "$id" "$body"
done
)SH";
    fs::permissions(exe, fs::perms::owner_all);
    test_.host.resources = root_.path;
    bridge::setup_bridge(test_.app, accounts::vault_login_source());
  }

  AppContext &app() { return test_.app; }
  std::shared_ptr<bridge::BridgeState> state() { return bridge::bridge_state_of(test_.app); }

  // The reply members after the id for every request of `type`, e.g. "\"ok\":true,\"data\":{}".
  void reply(const std::string &type, const std::string &members) {
    std::ofstream(root_.path / "ZOLTcore" / "replies" / type) << members;
  }

  std::vector<json> received(const std::string &type) const {
    std::vector<json> out;
    std::ifstream in(root_.path / "ZOLTcore" / "received.log");
    std::string line;
    while (std::getline(in, line))
      if (auto j = json::parse(line, nullptr, false); j.is_object() && j.value("type", "") == type) out.push_back(j);
    return out;
  }

  IsolatedVault vault;

 private:
  zolt::testing::TempDir root_{"zolt-login"};
  TestApp test_;
};

}  // namespace zolt::testing
