// The release check and what it guards: the service's answer as a record, the download limited to
// the checked address, the saved file held against the size and digest the record announces, and
// only the installer the last download saved ever handed to the opener: one without a digest only
// when the trader confirmed opening it unverified.
#include "update/release_check.h"

#include "app/app_config.h"
#include "app/sha256.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "update/installer_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zolt::update {
namespace {

using testing::MockHttpServer;

// The single source for both served bytes and announced values: offers take size and digest from
// this constant, 18 bytes long, so a changed text keeps the matching cases matching. The mismatch
// cases announce 19 or 17 bytes, or the digest of the text with one letter added.
const std::string kBody = "MZ installer bytes";

// A null size or digest is left out of the answer.
json record_answer(const std::string &url, json size, json digest) {
  json answer = {{"update", true}, {"version", "2026.12.12"}, {"url", url}, {"notes", "修复"}};
  // A null argument leaves the key out altogether. A key that is present with the value null is a
  // different input, which the record test builds by hand.
  if (!size.is_null()) answer["size"] = size;
  if (!digest.is_null()) answer["sha256"] = digest;
  return answer;
}

// ------------------------------------------------------------------ the base and the answer

TEST(ReleaseBase, HttpsOnlyWithoutUserQueryOrFragment) {
  struct Case {
    const char *text, *base_or_error;
  };
  // However many slashes end the address, they go, while a path before them stays: ".../api/"
  // becomes ".../api". A request path, which begins with a slash, can then follow without doubling
  // it.
  for (auto c : std::initializer_list<Case>{
           {"https://rel.example.test//", "https://rel.example.test"},
           {"https://rel.example.test:8443/api/", "https://rel.example.test:8443/api"},
           {"http://127.0.0.1:9000", "发布服务地址需要是 https"},
           {"not an address", "发布服务地址需要是 https"},
           {"https://me@rel.example.test", "发布服务地址无效"},
           {"https://rel.example.test/?x=1", "发布服务地址无效"},
       }) {
    SCOPED_TRACE(c.text);
    auto base = release_base(c.text);
    // One column serves both outcomes, the cleaned base on success and the error text on refusal.
    // They cannot be mistaken for each other, since an accepted base begins with https.
    EXPECT_EQ(base.ok() ? base.value() : base.error(), c.base_or_error);
  }
  // The plus sign has to travel as %2B, because a bare plus in a query is commonly read as a
  // space. The last argument becomes t, and passing it in keeps the expected text fixed.
  EXPECT_EQ(release_path("ZOLT", "2026.12.11+1710", 42),
            "/api/client/app-release?brand=ZOLT&version=2026.12.11%2B1710&t=42");
}

TEST(ReleaseRecord, AnOfferNeedsAnHttpsAddressAndWhatVerifiesItIsOptional) {
  // Given in upper case, while the decoded record is later compared with 64 small letters:
  // decoding folds the case, so the digest has one spelling from then on.
  const std::string digest(64, 'A');
  const json good = record_answer("https://dl.example.test/a.exe", 10, digest);
  // Each case works on a fresh copy of the good record with one key changed, so an error can only
  // come from that key. A discarded value means the key is removed.
  auto with = [&](const char *key, json value) {
    json j = good;
    if (value.is_discarded()) j.erase(key); else j[key] = value;
    return j;
  };
  struct Case {
    const char *what;
    json reply;
    const char *error;  // empty: accepted
  };
  // In nlohmann's json a discarded value is what a failed parse yields, not something a reply can
  // hold. That makes it usable as the mark for removal, and leaves null free to be set as a real
  // value.
  const json gone = json::value_t::discarded;
  const json bare = {{"update", true}, {"version", "2026.12.12"}, {"url", "https://dl.example.test/a.exe"}, {"notes", "…"}};
  // Keys that are present but null must decode like absent ones; a service may write either form
  // when it has no size or digest to give.
  json nulls = bare;
  nulls["size"] = nullptr;
  nulls["sha256"] = nullptr;
  for (const auto &c : std::vector<Case>{
           {"a whole record", good, ""},
           {"no update", with("update", false), "没有新版本"},
           {"update as a text", with("update", "true"), "没有新版本"},
           {"no version", with("version", gone), "发布信息无效"},
           {"no url", with("url", gone), "发布信息无效"},
           {"plain http", with("url", "http://127.0.0.1:1/a.exe"), "下载地址需要是 https"},
           {"a user in the url", with("url", "https://u:p@dl.example.test/a.exe"), "下载地址需要是 https"},
           // update, version and url are enough; a size or digest that is given must be well formed
           {"no size", with("size", gone), ""},
           {"no digest", with("sha256", gone), ""},
           {"only update, version, url and notes", bare, ""},
           {"size and digest null", nulls, ""},
           {"size zero", with("size", 0), "发布信息缺少校验信息"},
           {"size negative", with("size", -5), "发布信息缺少校验信息"},
           {"size fractional", with("size", 10.5), "发布信息缺少校验信息"},
           {"size as a text", with("size", "10"), "发布信息缺少校验信息"},
           {"short digest", with("sha256", std::string(63, 'a')), "发布信息缺少校验信息"},
           {"digest not hex", with("sha256", std::string(64, 'g')), "发布信息缺少校验信息"},
           {"digest as a number", with("sha256", 7), "发布信息缺少校验信息"},
           {"not an object", json::array(), "发布信息无效"},
       }) {
    SCOPED_TRACE(c.what);
    auto r = decode_release_record(c.reply);
    // An accepted record is mapped to the empty text, so one comparison covers both kinds of case
    // and an unexpected refusal prints its own error.
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error);
  }
  auto r = decode_release_record(with("forced", true));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->sha256, std::string(64, 'a'));
  EXPECT_EQ(r->size, 10u);
  EXPECT_TRUE(r->forced);
  EXPECT_EQ(r->notes, "修复");
  // The page gets the digest in its folded form, not in the spelling the service sent.
  EXPECT_EQ(release_json(*r)["sha256"], std::string(64, 'a'));

  // Without them the record says so, and the page learns the installer cannot be verified.
  auto unverifiable = decode_release_record(bare);
  ASSERT_TRUE(unverifiable.ok());
  EXPECT_FALSE(unverifiable->forced);
  const json page = release_json(*unverifiable);
  // The page object is const, and nlohmann's operator[] on a const object needs the key to exist.
  // These lines therefore rely on release_json writing unknown values as null instead of dropping
  // the keys.
  EXPECT_TRUE(page["sha256"].is_null());
  EXPECT_TRUE(page["size"].is_null());
  EXPECT_EQ(page["url"], "https://dl.example.test/a.exe");
}

// ------------------------------------------------------------------ check, download, open

struct ReleaseFlow : ::testing::Test {
  // The record and the installer come from two servers, so requests to each are counted apart: a
  // test can tell that a check ran while no file was fetched. Both use TLS because the release
  // base and the offered address must be https.
  MockHttpServer service{MockHttpServer::Tls::On, "rel.mock.test"};
  MockHttpServer files{MockHttpServer::Tls::On, "dl.mock.test"};
  // Optional because it is built in SetUp, from pointers to the two servers. Being declared after
  // them it is destroyed before them, so those pointers stay valid for its whole life.
  std::optional<testing::ScopedHttpsSettings> https;
  std::filesystem::path folder;
  std::string saved_config;
  // Tells a variable that was unset from one that was set but empty, so that TearDown can restore
  // either state.
  bool had_config = false;
  testing::TestApp t;
  std::vector<std::string> opened;
  int open_failures = 0;

  void SetUp() override {
    https.emplace(std::initializer_list<const MockHttpServer *>{&service, &files});
    char tmpl[] = "/tmp/zolt-rel-XXXXXX";
    folder = mkdtemp(tmpl);
    // The value is copied at once, because a later setenv may invalidate the pointer getenv
    // returned. The comma keeps both assignments under the one condition.
    if (const char *c = std::getenv("XDG_CONFIG_HOME")) had_config = true, saved_config = c;
    std::filesystem::create_directories(folder / "config");
    // Names the test's own folder as the user's download folder, which is why a saved installer is
    // expected at folder / "ZoltSetup.exe". The config directory has to exist first, as a file
    // stream does not create it.
    std::ofstream(folder / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    files.reply("GET", "/v/ZoltSetup.exe", 200, kBody, "application/octet-stream");
    t.app.state.put(std::make_shared<InstallerOpener>(InstallerOpener{[this](const std::filesystem::path &p) {
      opened.push_back(p.string());
      // An empty text means the file was opened. Every call uses up one count: with open_failures
      // at 1 the first call fails and leaves 0, the second succeeds and leaves -1. A test sets the
      // count just before the call that should fail. The path is noted before the outcome is
      // decided, so failed opens are in the list too.
      return open_failures-- > 0 ? std::string("无法打开") : std::string();
    }}));
    // The checked record and the saved installer are not held by the app object t, as this call
    // without arguments shows. A fresh fixture alone would not clear them, so they are dropped
    // before and after each test.
    forget_release_state();
  }
  void TearDown() override {
    forget_release_state();
    had_config ? setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
  }
  // May be called repeatedly in one test; the new answer takes the place of the earlier one at the
  // next check.
  void offer(json size, json digest) {
    service.reply("GET", "/api/client/app-release", 200,
                  record_answer(files.url("/v/ZoltSetup.exe"), size, digest).dump());
  }
  testing::CommandAnswer call(std::string_view name, const json &args) {
    return testing::call_command(t.app, name, args);
  }
  testing::CommandAnswer check() { return call("check_app_update", {{"base", service.url("/")}, {"brand", "ZOLT"}}); }
  testing::CommandAnswer download(const std::string &url) { return call("download_app_update", {{"url", url}}); }
  // Sends no confirmed key at all, so this also covers a caller that knows nothing of the
  // confirmation.
  testing::CommandAnswer open(const std::string &path) { return call("open_app_update", {{"path", path}}); }
  testing::CommandAnswer open_confirmed(const std::string &path) {
    return call("open_app_update", {{"path", path}, {"confirmed", true}});
  }
};

TEST_F(ReleaseFlow, AVerifiedInstallerIsTheOnlyOneOpenedAndOpensAgainAfterAFailedOpen) {
  offer(kBody.size(), sha256_hex(kBody));
  auto checked = check();
  ASSERT_TRUE(checked.ok) << checked.error();
  EXPECT_EQ(checked.value["version"], "2026.12.12");
  EXPECT_EQ(checked.value["current"], std::string(kAppVersion));
  ASSERT_EQ(service.requests().size(), 1u);
  const std::string target = service.requests()[0].target;
  // Tests for a prefix only, because the value of t changes from call to call. The check is given
  // no version, so the one in the query comes from the program itself, and this literal has to
  // move along with it.
  EXPECT_EQ(target.rfind("/api/client/app-release?brand=ZOLT&version=2026.12.11%2B1710&t=", 0), 0u) << target;

  // Only the checked address is fetched.
  EXPECT_EQ(download(files.url("/other.exe")).error(), "下载地址不是检查到的新版本");
  // The refusal comes before any request is sent, not after a fetch.
  EXPECT_EQ(files.request_count(), 0u);
  // This is the very path the download will produce, but nothing has been saved yet, so it is
  // refused.
  EXPECT_EQ(open((folder / "ZoltSetup.exe").string()).error(), "只能打开刚下载的安装包");

  auto saved = download(checked.value["url"]);
  ASSERT_TRUE(saved.ok) << saved.error();
  const std::string path = saved.value;
  EXPECT_EQ(path, (folder / "ZoltSetup.exe").string());

  // The bytes equal the verified installer's, so size and digest would both pass; the path alone
  // decides here.
  std::ofstream(folder / "other.exe") << kBody;
  EXPECT_EQ(open((folder / "other.exe").string()).error(), "只能打开刚下载的安装包");
  EXPECT_TRUE(opened.empty());

  open_failures = 1;
  EXPECT_EQ(open(path).error(), "无法打开");
  // A failed open must not use up the verified installer. The trader can try again without another
  // download, which the file server's count of one request confirms.
  EXPECT_TRUE(open(path).ok);
  EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
  EXPECT_EQ(files.request_count(), 1u);

  // A file changed after its check is no longer the verified installer.
  std::ofstream(path, std::ios::app) << "!";
  // The file is measured again at open time: 19 bytes now against the 18 announced. The opener is
  // not reached, so its list stays at two.
  EXPECT_EQ(open(path).error(), "安装包大小与发布信息不符");
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ReleaseFlow, AFileUnlikeTheRecordIsRefusedAndRemoved) {
  struct Case {
    const char *what;
    json size, digest;
    const char *error;
  };
  for (const auto &c : std::vector<Case>{
           {"wrong size", kBody.size() + 1, sha256_hex(kBody), "安装包大小与发布信息不符"},
           {"wrong digest", kBody.size(), sha256_hex(kBody + "x"), "安装包校验失败"},
           {"wrong size, no digest", kBody.size() - 1, nullptr, "安装包大小与发布信息不符"},
           {"wrong digest, no size", nullptr, sha256_hex(kBody + "x"), "安装包校验失败"},
       }) {
    SCOPED_TRACE(c.what);
    offer(c.size, c.digest);
    auto checked = check();
    ASSERT_TRUE(checked.ok) << checked.error();
    EXPECT_EQ(download(checked.value["url"]).error(), c.error);
    // A refused file must not stay in the download folder, where it could be started by hand.
    EXPECT_FALSE(std::filesystem::exists(folder / "ZoltSetup.exe"));
    EXPECT_EQ(open((folder / "ZoltSetup.exe").string()).error(), "只能打开刚下载的安装包");
  }
  EXPECT_TRUE(opened.empty());
}

// A record without a digest: the saved file is opened only when the call says the trader confirmed
// opening it unverified, and only while it is the file the last download saved for the last check.
TEST_F(ReleaseFlow, AnInstallerWithoutADigestOpensOnlyWhenConfirmed) {
  offer(nullptr, nullptr);
  auto checked = check();
  ASSERT_TRUE(checked.ok) << checked.error();
  EXPECT_TRUE(checked.value["sha256"].is_null());
  // A confirmation does not stand in for a download: with nothing saved, the path is still
  // refused.
  EXPECT_EQ(open_confirmed((folder / "ZoltSetup.exe").string()).error(), "只能打开刚下载的安装包");

  auto saved = download(checked.value["url"]);
  ASSERT_TRUE(saved.ok) << saved.error();
  const std::string path = saved.value;
  EXPECT_EQ(path, (folder / "ZoltSetup.exe").string());

  EXPECT_EQ(open(path).error(), "安装包未经校验，需要确认后才能打开");
  EXPECT_EQ(call("open_app_update", {{"path", path}, {"confirmed", false}}).error(),
            "安装包未经校验，需要确认后才能打开");
  EXPECT_EQ(call("open_app_update", {{"path", path}, {"confirmed", "yes"}}).ok, false);
  std::ofstream(folder / "other.exe") << kBody;
  EXPECT_EQ(open_confirmed((folder / "other.exe").string()).error(), "只能打开刚下载的安装包");
  EXPECT_TRUE(opened.empty());

  EXPECT_TRUE(open_confirmed(path).ok);
  EXPECT_EQ(opened, (std::vector<std::string>{path}));

  // The file changed after it was saved is not the one the trader agreed to open.
  std::ofstream(path, std::ios::app) << "!";
  // The record holds neither size nor digest here, so the change can only be noticed against what
  // was noted about the file when it was saved.
  EXPECT_EQ(open_confirmed(path).error(), "安装包在下载后被改动");
  EXPECT_EQ(opened.size(), 1u);

  // A later check replaces the record the file was saved for.
  ASSERT_TRUE(download(checked.value["url"]).ok);
  // The service gives the same answer again, yet the saved file is no longer accepted: a
  // successful check drops it even when the offer has not changed.
  ASSERT_TRUE(check().ok);
  EXPECT_EQ(open_confirmed(path).error(), "只能打开刚下载的安装包");
  EXPECT_EQ(opened.size(), 1u);
}

// The size alone is still checked; the file stays unverified, and a verified one needs no confirmation.
TEST_F(ReleaseFlow, ASizeWithoutADigestIsCheckedButLeavesTheFileUnverified) {
  offer(kBody.size(), nullptr);
  auto checked = check();
  ASSERT_TRUE(checked.ok) << checked.error();
  EXPECT_EQ(checked.value["size"], kBody.size());
  auto saved = download(checked.value["url"]);
  ASSERT_TRUE(saved.ok) << saved.error();
  EXPECT_EQ(open(saved.value.get<std::string>()).error(), "安装包未经校验，需要确认后才能打开");
  EXPECT_TRUE(open_confirmed(saved.value.get<std::string>()).ok);

  // The reverse case: a digest without a size is enough to make the file verified, so the plain
  // open succeeds.
  offer(nullptr, sha256_hex(kBody));
  checked = check();
  ASSERT_TRUE(checked.ok) << checked.error();
  saved = download(checked.value["url"]);
  ASSERT_TRUE(saved.ok) << saved.error();
  EXPECT_TRUE(open(saved.value.get<std::string>()).ok);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ReleaseFlow, ACheckThatFindsNoOfferKeepsNothing) {
  struct Case {
    const char *what;
    json base, brand;
    const char *error;
  };
  service.reply("GET", "/api/client/app-release", 200, R"({"update":false})");
  MockHttpServer plain;
  plain.reply("GET", "/api/client/app-release", 200,
              record_answer(files.url("/v/ZoltSetup.exe"), 1, sha256_hex("x")).dump());
  for (const auto &c : std::vector<Case>{
           {"no newer version", service.url("/"), "ZOLT", "没有新版本"},
           {"an unknown brand asks nothing", service.url("/"), "ACME", "未知品牌"},
           {"a plain http service", plain.url("/"), "ZOLT", "发布服务地址需要是 https"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call("check_app_update", {{"base", c.base}, {"brand", c.brand}}).error(), c.error);
  }
  // Only the first case reaches the service. An unknown brand and a plain http base are turned
  // down before a request goes out, hence one request here and none at the plain server.
  EXPECT_EQ(service.request_count(), 1u);
  EXPECT_EQ(plain.request_count(), 0u);
  // The installer is really there to be fetched, but no check succeeded, so there is no address to
  // allow.
  EXPECT_EQ(download(files.url("/v/ZoltSetup.exe")).error(), "下载地址不是检查到的新版本");
}

}  // namespace
}  // namespace zolt::update
