// The browser test host: the same core as the desktop terminal, its web root and script interface
// served over HTTP on 127.0.0.1 for Chromium under Playwright. Test-only; never shipped.
#pragma once

#include "app/app_context.h"
#include "app/host_op.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace zolt::testhost {

// Events to the page, as the server-sent stream delivers them.
class EventStream {
 public:
  void push(std::string item);  // "[event, payload]" as JSON text
  // Waits up to `ms` for items after `seen`; returns them and advances `seen`.
  std::vector<std::string> wait_after(std::uint64_t &seen, int ms);
  void close();
  bool closed();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<std::uint64_t, std::string>> items_;  // the last few thousand
  std::uint64_t next_ = 1;
  bool closed_ = false;
};

class TestHost : public AppHost {
 public:
  explicit TestHost(std::filesystem::path resources) : resources_(std::move(resources)) {}
  void emit(const std::string &event, const json &payload) override;
  void emit_to(const std::string &label, const std::string &event, const json &payload) override;
  std::vector<std::string> window_labels() override { return {"main"}; }
  bool set_window_icon(const std::string &, const RgbaImage &) override { return true; }
  void request_exit(int code) override;
  std::filesystem::path resource_dir() override { return resources_; }

  EventStream &events() { return events_; }
  int wait_for_exit();

 private:
  std::filesystem::path resources_;
  EventStream events_;
  std::mutex exit_mu_;
  std::condition_variable exit_cv_;
  std::optional<int> exit_code_;
};

// What a host operation works on here: the one host, whose one window is "main".
struct HostOpCall {
  TestHost &host;
};

// Answers a page's host operation from the test host's table (the desktop's names).
void run_host_op(TestHost &host, const HostOpRequest &request, const HostAnswer &answer);

}  // namespace zolt::testhost
