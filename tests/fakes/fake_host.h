// A host that records what the core asks of it, for tests that need no window.
#pragma once

#include "app/app_context.h"
#include "app/runtime.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace zolt::testing {

struct FakeHost : AppHost {
  std::mutex mu;
  // (target label or "*", event, payload)
  std::vector<std::tuple<std::string, std::string, json>> events;
  std::vector<std::string> labels{"main"};
  std::vector<std::string> icon_labels;  // windows whose icon was set
  bool icon_fails = false;
  std::filesystem::path resources = ZOLT_BUILD_DIR;
  int exit_code = -1;

  void emit(const std::string &event, const json &payload) override {
    std::lock_guard lock(mu);
    events.emplace_back("*", event, payload);
  }
  void emit_to(const std::string &label, const std::string &event, const json &payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(label, event, payload);
  }
  std::vector<std::string> window_labels() override {
    std::lock_guard lock(mu);
    return labels;
  }
  bool set_window_icon(const std::string &label, const RgbaImage &) override {
    std::lock_guard lock(mu);
    if (icon_fails) return false;
    icon_labels.push_back(label);
    return true;
  }
  void request_exit(int code) override {
    std::lock_guard lock(mu);
    exit_code = code;
  }
  std::filesystem::path resource_dir() override { return resources; }

  std::vector<std::tuple<std::string, std::string, json>> events_named(const std::string &name) {
    std::lock_guard lock(mu);
    std::vector<std::tuple<std::string, std::string, json>> out;
    for (auto &e : events)
      if (std::get<1>(e) == name) out.push_back(e);
    return out;
  }
};

// A whole core without a window: host, runtime and context.
struct TestApp {
  FakeHost host;
  Runtime runtime;
  AppContext app{host, runtime, {}};
  ~TestApp() { runtime.shutdown(); }
};

}  // namespace zolt::testing
