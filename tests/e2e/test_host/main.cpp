// zolt_test_host [--resource-dir DIR] [--web-root DIR]
// Prints "ZOLT_TEST_HOST_READY <origin> <token>" on stdout once it listens on 127.0.0.1 (a port
// the system picks). Every request must carry the token: the page gets it as a cookie through
// /__open?token=...&path=..., the script interface sends it as a header.
#include "app/content_policy.h"
#include "app/dispatcher.h"
#include "app/panic.h"
#include "app/run_events.h"
#include "app/runtime.h"
#include "app/web_root.h"
#include "platform/http_client.h"
#include "connection_threads.h"
#include "request_checks.h"
#include "test_host.h"
#include "test_host_scripts.inc"
#include "update/installer_check.h"
#include "wiring/command_table.h"
#include "wiring/setup.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>

using namespace zolt;

namespace {

std::string random_token() {
  unsigned char bytes[24];
  RAND_bytes(bytes, sizeof bytes);
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The script interface sends the token as a header; only that counts for the calls that act.
bool has_header_token(const httplib::Request &req, const std::string &token) {
  return req.has_header("X-Zolt-Token") && testhost::same_secret(req.get_header_value("X-Zolt-Token"), token);
}

// Documents and the event stream also take the cookie that /__open sets.
bool has_token(const httplib::Request &req, const std::string &token) {
  if (has_header_token(req, token)) return true;
  for (size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i)
    if (testhost::has_secret_cookie(req.get_header_value("Cookie", i), "zolt_token", token)) return true;
  return false;
}

// Nothing is opened on a test machine: each path the update flow would open is appended to the
// file ZOLT_TEST_OPENED_LOG, and the first ZOLT_TEST_OPEN_FAILS opens fail, so a browser test sees
// what would have been opened and how a failed open is retried.
std::shared_ptr<update::InstallerOpener> recording_installer_opener() {
  const char *fails_text = std::getenv("ZOLT_TEST_OPEN_FAILS");
  auto fails = std::make_shared<std::atomic<int>>(fails_text ? std::atoi(fails_text) : 0);
  return std::make_shared<update::InstallerOpener>(update::InstallerOpener{
      [fails](const std::filesystem::path &path) -> std::string {
        if (const char *log = std::getenv("ZOLT_TEST_OPENED_LOG"))
          std::ofstream(log, std::ios::app) << path.string() << "\n";
        if (fails->fetch_sub(1) > 0) return "无法打开安装包";
        return {};
      }});
}

// ZOLT_TEST_LOOPBACK_PORTS="4431,4432": ports of 127.0.0.1 that deliveries refusing internal
// addresses may still reach, so a browser test can point a webhook at its loopback https server.
// Only this host reads it; the desktop host never exempts anything.
std::vector<int> loopback_ports_from_env() {
  std::vector<int> ports;
  const char *raw = std::getenv("ZOLT_TEST_LOOPBACK_PORTS");
  if (!raw) return ports;
  std::string_view list = raw;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string item(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item.empty()) continue;
    char *end = nullptr;
    const long port = std::strtol(item.c_str(), &end, 10);
    if (*end != '\0' || port < 1 || port > 65535)
      panic("test host: ZOLT_TEST_LOOPBACK_PORTS holds a bad port: " + item);
    ports.push_back(static_cast<int>(port));
  }
  return ports;
}

// Only a whole document gets the shim: a fragment of markup (ui/parts/, which a document served
// from source writes into itself) has no head, and a second shim would hear every event twice.
std::string inject_shim(std::string html) {
  const std::string tag = "<script src=\"/__zolt/shim.js\"></script>";
  auto head = html.find("<head>");
  if (head == std::string::npos) head = html.find("<HEAD>");
  if (head != std::string::npos) return html.insert(head + 6, tag);
  return html;
}

}  // namespace

int main(int argc, char **argv) {
  install_panic_hook();
  std::filesystem::path resources = ZOLT_BUILD_DIR;
  std::optional<std::filesystem::path> web_root_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--resource-dir") resources = argv[i + 1];
    if (flag == "--web-root") web_root_dir = argv[i + 1];
  }
  const std::string token = random_token();

  Runtime runtime;
  testhost::TestHost host(resources);
  AppContext app{host, runtime, {}};
  Dispatcher dispatcher(app, command_table());
  if (!setup_app(app)) panic("test host: setup failed");
  app.state.put(recording_installer_opener());
  platform::set_loopback_exemptions(loopback_ports_from_env());

  httplib::Server server;
  // A thread per connection: open event streams and idle sockets cannot take the threads that
  // commands need. Idle keep-alive sockets give theirs back after two seconds.
  server.new_task_queue = [] { return new testhost::ConnectionThreads(512); };
  server.set_keep_alive_timeout(2);
  server.set_tcp_nodelay(true);  // small replies must not wait for delayed acknowledgements

  server.Get("/__open", [&](const httplib::Request &req, httplib::Response &res) {
    if (!testhost::same_secret(req.get_param_value("token"), token)) {
      res.status = 403;
      return;
    }
    std::string path = req.has_param("path") ? req.get_param_value("path") : "/index.html";
    if (!testhost::is_same_origin_path(path)) {
      res.status = 400;
      res.set_content("path must be a path of this origin", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Set-Cookie", "zolt_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_redirect(path);
  });

  server.Get("/__zolt/shim.js", [&](const httplib::Request &req, httplib::Response &res) {
    if (!has_token(req, token)) {
      res.status = 403;
      return;
    }
    std::string transport = kHttpTransportJs;
    const std::string placeholder = "__ZOLT_TEST_TOKEN__";
    for (auto at = transport.find(placeholder); at != std::string::npos; at = transport.find(placeholder, at + token.size()))
      transport.replace(at, placeholder.size(), token);
    res.set_content(transport + "\n" + kNativeApiJs + "\n" + kHttpEventsJs, "text/javascript; charset=utf-8");
  });

  server.Get("/__zolt/events", [&](const httplib::Request &req, httplib::Response &res) {
    if (!has_token(req, token)) {
      res.status = 403;
      return;
    }
    auto seen = std::make_shared<std::uint64_t>(0);
    // Only events after the page connected; the stream's history is for reconnects.
    host.events().wait_after(*seen, 0);
    res.set_chunked_content_provider("text/event-stream", [&, seen](size_t, httplib::DataSink &sink) {
      auto items = host.events().wait_after(*seen, 1000);
      if (host.events().closed()) return false;
      if (items.empty()) return sink.write(": keep-alive\n\n", 14);
      std::string batch = "data: [";
      for (size_t i = 0; i < items.size(); ++i) batch += (i ? "," : "") + items[i];
      batch += "]\n\n";
      return sink.write(batch.data(), batch.size());
    });
  });

  server.Post("/__zolt/invoke", [&](const httplib::Request &req, httplib::Response &res) {
    if (!has_header_token(req, token)) {
      res.status = 403;
      return;
    }
    auto done = std::make_shared<std::promise<std::string>>();
    auto answer = [done](bool ok, const json &v) {
      try {
        done->set_value(dump_json(ok ? json{{"ok", true}, {"value", v}} : json{{"ok", false}, {"error", v}}));
      } catch (const std::future_error &) {
      }
    };
    if (auto request = parse_host_op_request(req.body))
      testhost::run_host_op(host, *request, answer);
    else
      dispatcher.dispatch_message(req.body, Responder(answer));
    res.set_content(done->get_future().get(), "application/json");
  });

  server.Get(R"(/.*)", [&](const httplib::Request &req, httplib::Response &res) {
    if (!has_token(req, token)) {
      res.status = 403;
      return;
    }
    auto asset = web_root_dir ? find_web_asset_on_disk(*web_root_dir, req.path) : find_web_asset(built_in_web_assets(), req.path);
    if (!asset) {
      res.status = 404;
      return;
    }
    std::string body = std::move(asset->body);
    if (asset->content_type.rfind("text/html", 0) == 0) body = inject_shim(std::move(body));
    // The same policies as the app scheme, chosen by the file that was found.
    res.set_header("Content-Security-Policy", std::string(content_security_policy_for(asset->path)));
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::move(body), asset->content_type);
  });

  server.Post("/__zolt/exit", [&](const httplib::Request &req, httplib::Response &res) {
    if (!has_header_token(req, token)) {
      res.status = 403;
      return;
    }
    res.set_content("{}", "application/json");
    host.request_exit(0);
  });

  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) panic("test host: cannot listen on 127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  std::cout << "ZOLT_TEST_HOST_READY http://127.0.0.1:" << port << " " << token << std::endl;

  // Ends when asked (POST /__zolt/exit) or when the harness closes our stdin.
  std::thread stdin_watch([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    host.request_exit(0);
  });
  stdin_watch.detach();
  int code = host.wait_for_exit();
  host.events().close();
  server.stop();
  listener.join();
  on_run_event(app, {RunEvent::Kind::Exit, std::nullopt, ""});
  runtime.shutdown();
  std::_Exit(code);
}
