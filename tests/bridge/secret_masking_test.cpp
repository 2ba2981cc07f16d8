// A broker password never reaches a log line or an error text, even when the bridge echoes it.
#include "bridge/secret_redactor.h"
#include "bridge/trading_requests.h"
#include "bridge_harness.h"
#include "fakes/stderr_capture.h"

namespace zolt::bridge::testing {
namespace {

using zolt::testing::StderrCapture;

int count_of(const BridgeHarness &h, const std::string &text) {
  int n = 0;
  for (const auto &line : h.trace())
    if (line.dump().find(text) != std::string::npos) ++n;
  return n;
}

TEST(SecretMasking, PasswordsEchoedByTheBridgeAreMasked) {
  const std::string password = "Zx9-unique-pass";
  StderrCapture err;
  BridgeHarness h(json{{"stderr_echo_password", true},
                       {"rules", {{{"type", "connect_mt5"}, {"action", "error"}, {"echo_password", true}}}}});
  MtAccountLogin login;
  login.account_id = "MT5:ZoltSim-Demo:5001001";
  login.platform = "MT5";
  login.server = "ZoltSim-Demo";
  login.login = "5001001";
  login.password = password;
  Reply r = h.request(connect_request(login), 10s);
  EXPECT_EQ(error_text(r), "bad password ******");
  ASSERT_TRUE(eventually([&] { return err.text().find("[ZOLTcore] login attempt password=******") != std::string::npos; }));

  // A broken line carrying it, as text and as JSON the parser quotes.
  handle_bridge_line(h.bridge(), "oops " + password);
  handle_bridge_line(h.bridge(), "{\"id\":\"r9\",\"ok\":" + password);
  // Straddling the 120-character cut of a logged non-JSON line: no part of it is left.
  handle_bridge_line(h.bridge(), std::string(110, 'x') + password);
  EXPECT_EQ(err.text().find(password), std::string::npos);
  EXPECT_EQ(err.text().find(password.substr(0, 10)), std::string::npos);
  EXPECT_EQ(count_of(h, password), 1);  // it did reach the bridge, once
}

TEST(SecretMasking, ShortTextsAreLeftAlone) {
  remember_secret("abc");
  EXPECT_EQ(redact_secrets("abc def"), "abc def");
  remember_secret("longer-secret");
  EXPECT_EQ(redact_secrets("x longer-secret y longer-secret"), "x ****** y ******");
}

}  // namespace
}  // namespace zolt::bridge::testing
