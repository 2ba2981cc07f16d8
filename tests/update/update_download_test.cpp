// download_app_update against loopback servers: progress events, the failure texts, the one-at-a-
// time rule, cancel of a stalled transfer, redirects, and an older installer surviving failures.
#include "update/update_download.h"

#include "app/sha256.h"
#include "fakes/command_call.h"
#include "fakes/fake_host.h"
#include "fakes/mock_http_server.h"
#include "update/release_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace zolt::update {
namespace {

using namespace std::chrono_literals;
using testing::MockHttpServer;

// A file that cannot be opened reads as the empty text, so a vanished installer also fails the
// comparison with its old contents.
std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serves downloads from loopback servers into a temporary folder that already holds a setup.exe,
// the file by which tests see whether a failure did damage. Most tests call download_installer
// directly with the host and limits kept here; the last one goes through the commands with an app
// of its own, and uses neither.
struct Download : ::testing::Test {
  testing::FakeHost host;
  MockHttpServer server;
  std::filesystem::path folder;
  DownloadLimits limits;

  void SetUp() override {
    char tmpl[] = "/tmp/zolt-dl-XXXXXX";
    folder = mkdtemp(tmpl);
    limits.connect_timeout = 2s;
    limits.total_timeout = 10s;
    // The size tests are built around this number: 100,000 bytes are accepted, 100,001 are not,
    // and eleven chunks of 10,000 pass it on the last one. Change them together.
    limits.max_bytes = 100'000;
    // With no pause required between events, even a quick loopback transfer reports its steps,
    // which the tests on event counts depend on.
    limits.progress_interval = 0ms;
    // An installer from an earlier download that every failure must leave alone.
    std::ofstream(folder / "setup.exe") << "old installer";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  Result<std::filesystem::path> download(const std::string &url) {
    // Holds the one download slot for the length of this call and frees it on return, so a test
    // can download several times in a row.
    UpdateDownloadGuard guard;
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and
    // cannot be used in a function that returns a result.
    EXPECT_TRUE(guard.acquired());
    return download_installer(url, host, folder, limits, nullptr);
  }
  std::vector<json> progress() {
    std::vector<json> out;
    for (auto &e : host.events_named("app-update-progress"))
      out.push_back(std::get<2>(e));
    return out;
  }
  void expect_old_installer_intact() {
    EXPECT_EQ(read_file(folder / "setup.exe"), "old installer");
    // Data is first written beside the target under the same stem with the ending .part, so this
    // file left over would mean the failure did not clean up.
    EXPECT_FALSE(std::filesystem::exists(folder / "setup.part"));
  }
};

// The prefix keeps an unexpected success from matching an error text, and shows in the failure
// message where the file went.
std::string error_of(const Result<std::filesystem::path> &r) {
  return !r.ok() ? r.error() : "(saved) " + r.value().string();
}

// ------------------------------------------------------------------ success

TEST_F(Download, SavesTheInstallerWithProgressEvents) {
  const std::string body(60'000, 'x');
  server.reply("GET", "/files/My Setup 1.2.EXE", 200, body, "application/octet-stream");
  auto saved = download(server.url("/files/My%20Setup%201.2.EXE"));
  ASSERT_TRUE(saved.ok()) << error_of(saved);
  // The name is taken from the decoded address with its spaces removed, while the capital letters
  // of the ending stay: "My%20Setup%201.2.EXE" is saved as "MySetup1.2.EXE".
  EXPECT_EQ(saved.value(), folder / "MySetup1.2.EXE");
  EXPECT_EQ(read_file(folder / "MySetup1.2.EXE"), body);
  // Only the last ending is swapped for the partial file, so the ".2" of the version stays in its
  // name.
  EXPECT_FALSE(std::filesystem::exists(folder / "MySetup1.2.part"));
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "ZOLT-Updater");
  auto events = progress();
  ASSERT_GE(events.size(), 3u);
  // The first event comes before any data, with the total already known from the announced length.
  EXPECT_EQ(events.front(), json({{"received", 0}, {"total", 60000}}));
  EXPECT_EQ(events.back(), json({{"received", 60000}, {"total", 60000}}));
  // Neighbouring events may report the same count, so the check asks only that it never falls.
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_GE(events[i]["received"], events[i - 1]["received"]);
  for (auto &[label, name, payload] : host.events_named("app-update-progress"))
    EXPECT_EQ(label, "*");
}

TEST_F(Download, ReplacesAnOlderInstallerAndCopesWithoutALength) {
  server.raw().Get("/setup.exe", [](const httplib::Request &, httplib::Response &res) {
    // A chunked answer carries no Content-Length, so the total is null while data arrives. Only
    // the closing event can name it: 4 + 9 = 13 bytes.
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
      sink.write("new ", 4);
      sink.write("installer", 9);
      sink.done();
      return true;
    });
  });
  auto saved = download(server.url("/setup.exe"));
  ASSERT_TRUE(saved.ok()) << error_of(saved);
  EXPECT_EQ(read_file(folder / "setup.exe"), "new installer");
  auto events = progress();
  ASSERT_GE(events.size(), 2u);
  // Stops one short of the end, because the last event does have a total.
  for (std::size_t i = 0; i + 1 < events.size(); ++i)
    EXPECT_TRUE(events[i]["total"].is_null());
  EXPECT_EQ(events.back(), json({{"received", 13}, {"total", 13}}));
}

TEST_F(Download, ExactlyTheLimitIsAccepted) {
  server.reply("GET", "/setup.exe", 200, std::string(100'000, 'y'), "application/octet-stream");
  EXPECT_EQ(error_of(download(server.url("/setup.exe"))), "(saved) " + (folder / "setup.exe").string());
}

// ------------------------------------------------------------------ failures

TEST_F(Download, FailuresLeaveTheOlderInstallerAlone) {
  server.reply("GET", "/missing/setup.exe", 404, "not here", "text/plain");
  server.reply("GET", "/empty/setup.exe", 200, "", "application/octet-stream");
  server.reply("GET", "/big/setup.exe", 200, std::string(100'001, 'z'), "application/octet-stream");
  // Sends 110,000 bytes without announcing a length, so the limit can only be applied to the bytes
  // as they are counted; the case before it states its 100,001 in the header.
  server.raw().Get("/big-chunked/setup.exe", [](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
      std::string piece(10'000, 'z');
      for (int i = 0; i < 11; ++i)
        sink.write(piece.data(), piece.size());
      sink.done();
      return true;
    });
  });
  server.raw().Get("/cut/setup.exe", [](const httplib::Request &, httplib::Response &res) {
    // Announces 50,000 bytes but delivers 7 and then gives up, which the client must tell apart
    // from a complete short file.
    res.set_content_provider(50'000, "application/octet-stream", [](size_t, size_t, httplib::DataSink &sink) {
      sink.write("partial", 7);
      return false;  // the connection ends before the announced length
    });
  });
  testing::RefusingPort closed;
  struct Case {
    std::string url;
    const char *text;
  };
  // Plain http is accepted for the loopback servers but refused for another host. The last two
  // rows fail on the address itself, with texts that differ from the one for a failed connection.
  const Case cases[] = {
      {server.url("/missing/setup.exe"), "下载地址没有返回安装包"},
      {server.url("/empty/setup.exe"), "下载地址是空的"},
      {server.url("/big/setup.exe"), "安装包过大"},
      {server.url("/big-chunked/setup.exe"), "安装包过大"},
      {closed.url("/setup.exe"), "无法连接下载地址"},
      {"http://dl.example.com/setup.exe", "下载地址需要是 https"},
      {"https://user@dl.example.com/setup.exe", "下载地址无效"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(error_of(download(c.url)), c.text);
    expect_old_installer_intact();
  }
  // A cut transfer leaves its partial file for the next download to overwrite, never the target.
  EXPECT_EQ(error_of(download(server.url("/cut/setup.exe"))), "下载中断");
  // Looks at the installer alone instead of calling expect_old_installer_intact, which would also
  // demand that no setup.part remains.
  EXPECT_EQ(read_file(folder / "setup.exe"), "old installer");
}

// ------------------------------------------------------------------ redirects

TEST_F(Download, RedirectsAreCheckedAtEveryHop) {
  MockHttpServer secure(MockHttpServer::Tls::On, "dl.mock.test");
  testing::ScopedHttpsSettings https({&secure});
  secure.reply("GET", "/final.exe", 200, "from https", "application/octet-stream");
  server.raw().Get("/to-https", [&](const httplib::Request &, httplib::Response &res) {
    res.set_redirect(secure.url("/final.exe"));
  });
  server.raw().Get("/to-plain-http", [](const httplib::Request &, httplib::Response &res) {
    res.set_redirect("http://dl.example.com/evil.exe");
  });
  secure.raw().Get("/bounce", [&](const httplib::Request &, httplib::Response &res) {
    res.set_redirect(server.url("/to-plain-http"));
  });

  // The name comes from the address the caller gave.
  EXPECT_EQ(error_of(download(server.url("/to-https"))), "(saved) " + (folder / "to-https.exe").string());
  // The address ends in "to-https" without an ending, so .exe is added to the saved name.
  EXPECT_EQ(read_file(folder / "to-https.exe"), "from https");
  EXPECT_EQ(error_of(download(server.url("/to-plain-http"))), "下载地址需要是 https");
  // A middle hop is checked too, not only the last one.
  EXPECT_EQ(error_of(download(secure.url("/bounce"))), "下载地址需要是 https");
  expect_old_installer_intact();
}

// ------------------------------------------------------------------ the commands

TEST_F(Download, OneAtATimeAndCancelEndsAStalledTransfer) {
  // Atomic because the server's handler sets it on another thread while the test polls it.
  std::atomic<bool> stalled{false};
  server.raw().Get("/slow/setup.exe", [&](const httplib::Request &, httplib::Response &res) {
    res.set_content_provider(50'000, "application/octet-stream",
                             [&](size_t, size_t, httplib::DataSink &sink) {
                               sink.write("first bytes", 11);
                               // Set only after the first bytes are written, so the test goes on
                               // once the transfer is truly under way and then stands still.
                               stalled = true;
                               server.pause(30s);
                               return false;
                             });
  });
  // The commands save to the user's Downloads folder.
  const char *old_config = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer. After that old_config serves only to
  // tell whether the variable was set.
  std::string saved_config = old_config ? old_config : "";
  std::filesystem::create_directories(folder / "config");
  std::ofstream(folder / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder.string() << "\"\n";
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

  testing::TestApp t;
  // The command fetches only the address of the last release check.
  remember_checked_release({"2027.1.1", server.url("/slow/setup.exe"), "", false, 50'000, sha256_hex("x")});
  // The async policy forces a thread of its own; a deferred call would not start before get(), and
  // the transfer would never stall.
  auto first = std::async(std::launch::async, [&] {
    return testing::call_command(t.app, prepare_download_app_update,
                                 {{"url", server.url("/slow/setup.exe")}});
  });
  // Waits at most 500 times 10 ms, about 5 seconds, so a download that never starts fails the test
  // instead of hanging it.
  for (int i = 0; i < 500 && !stalled; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(stalled);
  // This address is not the remembered one either, yet the answer is that a download is running:
  // the busy test comes before the address test.
  EXPECT_EQ(
      testing::call_command(t.app, prepare_download_app_update, {{"url", server.url("/setup.exe")}}).error(),
      "已有下载在进行");
  EXPECT_TRUE(testing::call_command(t.app, prepare_cancel_app_update, json::object()).ok);
  // One second is far below the 30 the server would stay silent, so only the cancel can have ended
  // the transfer.
  ASSERT_EQ(first.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(first.get().error(), "已取消下载");
  expect_old_installer_intact();
  // The slot must be free again by the time the command has answered, or the next download would
  // be refused as a second one.
  EXPECT_FALSE(update_download_active());

  // A cancel while idle is cleared by the next download.
  EXPECT_TRUE(testing::call_command(t.app, prepare_cancel_app_update, json::object()).ok);
  server.reply("GET", "/fine/setup.exe", 200, "fresh", "application/octet-stream");
  // Replaces the remembered record. Size and digest have to fit the served text, 5 bytes of
  // "fresh", because the command holds the saved file against them.
  remember_checked_release({"2027.1.1", server.url("/fine/setup.exe"), "", false, 5, sha256_hex("fresh")});
  auto fine =
      testing::call_command(t.app, prepare_download_app_update, {{"url", server.url("/fine/setup.exe")}});
  EXPECT_TRUE(fine.ok) << fine.error();
  EXPECT_EQ(fine.value, (folder / "setup.exe").string());
  EXPECT_EQ(testing::call_command(t.app, prepare_download_app_update, json::object()).error(),
            "command download_app_update missing required key url");

  // The remembered record outlives the app object and this fixture's TearDown does not clear it,
  // so it is dropped here before another test runs.
  forget_release_state();
  if (old_config)
    setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zolt::update
