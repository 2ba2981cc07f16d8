// What every command body and setup step can reach: the host's facilities, the runtime and the
// shared state registered at setup.
#pragma once

#include "app/json.h"

#include <any>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace zolt {

class Runtime;

// An RGBA image, rows top to bottom, 4 bytes a pixel.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

// The desktop host (or the browser test host, or a test fake) as the core sees it. Every call may
// come from any thread; the host moves window work to its own thread and never blocks the caller on it.
class AppHost {
 public:
  virtual ~AppHost() = default;
  // Sends an event to every window, or to the window with `label`.
  virtual void emit(const std::string &event, const json &payload) = 0;
  virtual void emit_to(const std::string &label, const std::string &event, const json &payload) = 0;
  // Labels of the windows that exist now.
  virtual std::vector<std::string> window_labels() = 0;
  // Sets a window's icon; false when there is no such window or it cannot take one.
  virtual bool set_window_icon(const std::string &label, const RgbaImage &icon) = 0;
  // Asks the run loop to end with `code`.
  virtual void request_exit(int code) = 0;
  // The folder the application's resources are installed in (beside the executable).
  virtual std::filesystem::path resource_dir() = 0;
};

// Shared state keyed by type: setup registers it once, handlers look it up.
class StateRegistry {
 public:
  template <class T>
  void put(std::shared_ptr<T> value) {
    std::lock_guard lock(mu_);
    items_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mu_);
    auto it = items_.find(std::type_index(typeid(T)));
    if (it == items_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::any> items_;
};

struct AppContext {
  AppHost &host;
  Runtime &runtime;
  StateRegistry state;
};

}  // namespace zolt
