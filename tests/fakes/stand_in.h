// Where the build puts the stand-in trading bridge (bridge-sim/), and its own password tool: one
// place for every test that runs it, directly or behind the native bridge.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zolt::testing {

// <build>/resources: the bridge folder layout the terminal probes beside its executable.
std::filesystem::path stand_in_root();
// <build>/resources/ZOLTcore/ZOLTcore
std::filesystem::path stand_in_executable();
bool stand_in_built();

// The stand-in's own salted hash of a password (its --hash-password tool), so that an accounts file
// of a test matches what the stand-in verifies; empty when the tool cannot run.
std::string stand_in_password_hash(const std::string &password);

// An accounts file for the stand-in like the shipped one (the same demo logins and servers), with
// the test's own passwords and MT5 access points, a known commission and leverage, and a short
// cash-flow history instead of a made-up one.
std::string stand_in_accounts_text(const std::string &mt5_password, const std::string &mt4_password,
                                   const std::vector<std::string> &mt5_access_points);

}  // namespace zolt::testing
