// Logins, sessions, broker components, access points and latency.
#include "sim_harness.h"

namespace zolt::sim_test {
namespace {

// The type stays connect_mt5 for both platforms; the platform field tells them apart. The login is
// a json value so that a case can send it as text or as a number.
json login(const char *platform, const char *server, json number, const char *password) {
  return json{{"type", "connect_mt5"},
              {"account", {{"platform", platform}, {"server", server}, {"login", number}, {"password", password},
                           {"timeoutMs", 60000}}}};
}

// Shared by the cases where only the password is wrong. The text repeats the login and server of
// the request, so cases that change either one spell out their own message.
const char *const kRefused5 = "登录失败：账号、密码或服务器不正确（MT5 5001001@ZoltSim-Demo）";

TEST(SimSessions, LoginsSucceedOnlyWithTheRightAccountServerAndPassword) {
  SimBridge sim;
  struct Case {
    const char *what;
    json request;
    const char *error;  // nullptr: logged in
    const char *session;
  };
  // The cases run in this order against one bridge, and the two that succeed leave their sessions
  // open. The status check after the loop depends on that, so a new successful case has to be
  // added there too.
  const Case cases[] = {
      {"MT5 demo", login("MT5", "ZoltSim-Demo", "5001001", kMt5Password), nullptr, kMt5Id},
      {"MT4 demo, login as a number, server in another case", login("mt4", "zoltsim-demo4", 4001001, kMt4Password),
       nullptr, kMt4Id},
      {"wrong password", login("MT5", "ZoltSim-Demo", "5001001", "nope"), kRefused5, nullptr},
      {"other platform's password", login("MT5", "ZoltSim-Demo", "5001001", kMt4Password), kRefused5, nullptr},
      {"unknown login", login("MT5", "ZoltSim-Demo", "5009999", kMt5Password),
       "登录失败：账号、密码或服务器不正确（MT5 5009999@ZoltSim-Demo）", nullptr},
      {"wrong server", login("MT5", "Other-Live", "5001001", kMt5Password),
       "登录失败：账号、密码或服务器不正确（MT5 5001001@Other-Live）", nullptr},
      {"MT5 account asked as MT4", login("MT4", "ZoltSim-Demo", "5001001", kMt5Password),
       "登录失败：账号、密码或服务器不正确（MT4 5001001@ZoltSim-Demo）", nullptr},
      {"blank password", login("MT5", "ZoltSim-Demo", "5001001", "  "), "密码不能为空", nullptr},
      {"unknown platform", login("MT6", "ZoltSim-Demo", "5001001", kMt5Password), "不支持的平台: MT6", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error) {
      // The whole text is compared, so a change of wording or punctuation in the bridge fails
      // here.
      EXPECT_EQ(sim.error_of(c.request), c.error);
    } else {
      json data = sim.ok_data(c.request);
      EXPECT_EQ(data["connected"], true);
      EXPECT_EQ(data["accountId"], c.session);
    }
  }
  // Seven refusals must leave no session behind. The array comparison is sensitive to order: MT4
  // is expected first although MT5 logged in first, so the list does not follow login order.
  EXPECT_EQ(sim.ok_data({{"type", "status"}})["sessions"], json({kMt4Id, kMt5Id}));
}

TEST(SimSessions, SessionsAreKeyedByTheCallersAccountIdAndEndOnDisconnect) {
  SimBridge sim;
  json named = mt5_login();
  // The blanks around the id are deliberate: the reply must carry the trimmed id, and that is the
  // key which later requests use.
  named["account"]["accountId"] = "  MT5:ZoltSim-Demo:5001001:desk  ";
  EXPECT_EQ(sim.ok_data(named)["accountId"], "MT5:ZoltSim-Demo:5001001:desk");
  sim.login_mt5();
  sim.login_mt4();
  // Three sessions for two accounts: the named desk session, the MT5 login under its default id,
  // and MT4.
  EXPECT_EQ(sim.ok_data({{"type", "status"}})["sessions"].size(), 3u);
  // Both session ids trade on the same account.
  int64_t ticket = sim.ok_data(market_order("MT5:ZoltSim-Demo:5001001:desk", "EURUSD", 0.1, "BUY"))["ticket"];
  EXPECT_FALSE(row_with_ticket(sim.ok_data({{"type", "get_positions"}, {"accountId", kMt5Id}})["positions"], ticket)
                   .is_null());

  // With an accountId only that session ends, so three become two. The later disconnect without an
  // id ends all that remain.
  json one = sim.ok_data({{"type", "disconnect"}, {"accountId", kMt5Id}});
  EXPECT_EQ(one["disconnected"], json({kMt5Id}));
  EXPECT_EQ(sim.ok_data({{"type", "status"}})["sessions"].size(), 2u);
  EXPECT_EQ(sim.error_of({{"type", "get_positions"}, {"accountId", kMt5Id}}),
            "账户会话未连接: MT5:ZoltSim-Demo:5001001（请先登录）");
  sim.ok_data({{"type", "disconnect"}});
  EXPECT_TRUE(sim.ok_data({{"type", "status"}})["sessions"].empty());
}

TEST(SimSessions, EachPlatformNeedsItsComponentInTheBridgeFolder) {
  // A bridge root holding only the MT5 component (a plain file is enough to be present).
  fs::path root = scratch_dir() / "root-mt5-only";
  fs::create_directories(root / "DLL_New");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // bridge starts. The folder must exist first, because ofstream does not create directories.
  std::ofstream(root / "DLL_New" / "MicroZOLTNet2.so") << "component";
  SimBridge sim(Env{{"PAIRS_TRADING_ROOT", root.string()}});
  sim.login_mt5();
  EXPECT_EQ(sim.error_of(mt4_login()), "MT4 组件缺失: " + (root / "DLL_New" / "MicroZOLTNet1.so").string() +
                                           "，无法登录 MT4 账户");

  fs::path empty = scratch_dir() / "root-empty";
  fs::create_directories(empty);
  // A second bridge process with its own root, running beside the first one.
  SimBridge bare(Env{{"PAIRS_TRADING_ROOT", empty.string()}});
  EXPECT_EQ(bare.error_of(mt5_login()),
            "MT5 组件缺失: " + (empty / "DLL_New" / "MicroZOLTNet2.so").string() + "，无法登录 MT5 账户");
  // The alternative component name is accepted.
  fs::create_directories(empty / "DLL_New");
  // The bridge is already running and has refused a login from this root, so the MT4 login below
  // shows that the folder is examined after start-up and no restart is needed.
  std::ofstream(empty / "DLL_New" / "MT4ServerAPI.so") << "component";
  bare.login_mt4();
}

TEST(SimSessions, AccessPointsComeFromTheLoginAndCanBeSwitched) {
  SimBridge sim;
  json with_access = mt5_login();
  // The third entry has no port and must be dropped, which is why the scan returns two rows for
  // three entries.
  with_access["account"]["onlineAccess"] = {"10.0.0.1:443", "10.0.0.2:1950", "not-an-endpoint"};
  sim.ok_data(with_access);
  json scan = sim.ok_data({{"type", "access_scan"}, {"accountId", kMt5Id}});
  // ASSERT ends the test here, because the checks below index both rows.
  ASSERT_EQ(scan["rows"].size(), 2u);
  EXPECT_EQ(scan["rows"][0]["access"], "10.0.0.1:443");
  // The first access point of the login starts out as the current one; the switch below moves the
  // mark to the second row.
  EXPECT_EQ(scan["rows"][0]["current"], true);
  EXPECT_EQ(scan["rows"][1]["port"], 1950);
  EXPECT_GT(scan["rows"][1]["pingMs"].get<int>(), 0);

  json switched =
      sim.ok_data({{"type", "access_switch"}, {"accountId", kMt5Id}, {"host", "10.0.0.2"}, {"port", 1950}});
  EXPECT_EQ(switched["access"], "10.0.0.2:1950");
  scan = sim.ok_data({{"type", "access_scan"}, {"accountId", kMt5Id}});
  EXPECT_EQ(scan["rows"][0]["current"], false);
  EXPECT_EQ(scan["rows"][1]["current"], true);
  // Ports end at 65535, so 70000 is refused and the number is repeated in the message.
  EXPECT_EQ(sim.error_of({{"type", "access_switch"}, {"accountId", kMt5Id}, {"host", "10.0.0.2"}, {"port", 70000}}),
            "接入点端口无效: 70000");

  // Without access points of its own, a login uses the account's configured ones.
  sim.login_mt4();
  EXPECT_FALSE(sim.ok_data({{"type", "access_scan"}, {"accountId", kMt4Id}})["rows"].empty());
}

TEST(SimSessions, PingMeasuresALoggedInAccountAndStillAnswersForOthers) {
  SimBridge sim;
  // No login has happened yet. The reply is still ok, but it has no pingMs and its source is none,
  // so a caller has to test for the field before reading it.
  json unknown = sim.ok_data({{"type", "ping"}, {"accountId", kMt5Id}});
  EXPECT_EQ(unknown["pong"], true);
  EXPECT_FALSE(unknown.contains("pingMs"));
  EXPECT_EQ(unknown["source"], "none");
  sim.login_mt5();
  json measured = sim.ok_data({{"type", "ping"}, {"accountId", kMt5Id}});
  EXPECT_EQ(measured["source"], "api");
  EXPECT_EQ(measured["platform"], "MT5");
  EXPECT_EQ(measured["pending"], false);
  EXPECT_GT(measured["pingMs"].get<int>(), 0);
}

}  // namespace
}  // namespace zolt::sim_test
